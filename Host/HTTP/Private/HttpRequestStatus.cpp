#include "Interfaces/IHttpBase.h"

const TCHAR* EHttpRequestStatus::ToString(Type Status)
{
	switch (Status)
	{
		case NotStarted:
			return TEXT("NotStarted");
		case Processing:
			return TEXT("Processing");
		case Failed:
			return TEXT("Failed");
		case Failed_ConnectionError:
			return TEXT("ConnectionError");
		case Succeeded:
			return TEXT("Succeeded");
	}
	return TEXT("Unknown");
}
