#include "UObject/ScriptDelegates.h"

namespace UE::CoreUObject::Private
{
FName FunctionNameFromText(const TCHAR* Text)
{
	const TCHAR* Name = Text;
	for (const TCHAR* Character = Text; *Character; ++Character)
	{
		if (*Character == TEXT(':'))
		{
			Name = Character + 1;
		}
	}
	return FName(Name);
}
} // namespace UE::CoreUObject::Private
