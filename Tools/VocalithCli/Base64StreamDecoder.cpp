#include "Base64StreamDecoder.h"

#include "Misc/Base64.h"

bool FBase64StreamDecoder::Append(const FString& InText)
{
	Pending += InText;
	const int32 WholeLength = Pending.Len() - Pending.Len() % 4;
	int32 RunStart = 0;
	for (int32 GroupEnd = 4; GroupEnd <= WholeLength; GroupEnd += 4)
	{
		const bool bPadded = Pending[GroupEnd - 1] == TCHAR('=');
		if (bPadded || GroupEnd == WholeLength)
		{
			if (!DecodeRun(Pending.Mid(RunStart, GroupEnd - RunStart)))
			{
				return false;
			}
			RunStart = GroupEnd;
		}
	}
	Pending = Pending.Mid(WholeLength);
	return true;
}

bool FBase64StreamDecoder::DecodeRun(const FString& InRun)
{
	TArray<uint8> Decoded;
	if (!FBase64::Decode(InRun, Decoded))
	{
		return false;
	}
	Bytes.insert(Bytes.end(), Decoded.GetData(), Decoded.GetData() + Decoded.Num());
	return true;
}
