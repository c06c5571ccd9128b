#include "UObject/Package.h"

#include <string>
#include <unordered_map>

namespace UE::CoreUObject::Private
{
UPackage* FindOrCreatePackage(const TCHAR* PackageName)
{
	// Never destroyed, like the packages themselves.
	static auto* PackagesByName = new std::unordered_map<std::u16string, UPackage*>;
	UPackage*& Package = (*PackagesByName)[PackageName];
	if (!Package)
	{
		Package = NewObject<UPackage>(nullptr, UPackage::StaticClass(), FName(PackageName));
	}
	return Package;
}
} // namespace UE::CoreUObject::Private
