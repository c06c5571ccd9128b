#include "TerminalProgress.h"

#include <unistd.h>

FTerminalProgress::FTerminalProgress(std::FILE* InStream, EWhenPiped InWhenPiped)
	: Stream(InStream), bInPlace(isatty(fileno(InStream)) != 0), WhenPiped(InWhenPiped)
{
}

FTerminalProgress::~FTerminalProgress()
{
	Finish();
}

void FTerminalProgress::Update(const std::string& InText)
{
	if (bInPlace)
	{
		// Carriage return, then erase to the end of the line: a shorter text leaves no tail behind.
		std::fprintf(Stream, "\r\033[K%s", InText.c_str());
		bShown = true;
	}
	else if (WhenPiped == EWhenPiped::LinePerUpdate)
	{
		std::fprintf(Stream, "%s\n", InText.c_str());
	}
	std::fflush(Stream);
}

void FTerminalProgress::Finish()
{
	if (bShown)
	{
		std::fputc('\n', Stream);
		std::fflush(Stream);
		bShown = false;
	}
}

void FTerminalProgress::Clear()
{
	if (bShown)
	{
		std::fputs("\r\033[K", Stream);
		std::fflush(Stream);
		bShown = false;
	}
}
