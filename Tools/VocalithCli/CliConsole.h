#pragma once

#include "RecordJson.h"

#include <string>

/**
 * Where a command's results go: readable lines, one JSON record per line (--json), or nowhere
 * (inside the demo, which prints a table of its own). Errors are not printed here: a command
 * returns its error sentence and the caller prints it on standard error.
 */
class FCliConsole
{
public:
	enum class EMode
	{
		Text,
		Json,
		Quiet,
	};

	explicit FCliConsole(EMode InMode)
		: Mode(InMode)
	{
	}

	/** A line of readable output; printed in text mode only. */
	void PrintLine(const std::string& InLine) const;

	/** A response record as one JSON line; printed in JSON mode only. */
	template<typename RecordType>
	void PrintRecord(const RecordType& InRecord) const
	{
		if (Mode == EMode::Json)
		{
			PrintJsonLine(RecordToJson(InRecord));
		}
	}

	/** Whether progress and partial results belong on the terminal. */
	bool ShowsProgress() const { return Mode == EMode::Text; }

private:
	void PrintJsonLine(const std::string& InJson) const;

	EMode Mode;
};
