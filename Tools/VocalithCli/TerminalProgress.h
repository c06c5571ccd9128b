#pragma once

#include <cstdio>
#include <string>

/**
 * One status line that changes while work goes on. On a terminal each update rewrites the line
 * in place; elsewhere each update is a line of its own, or nothing when the caller asks for
 * progress on terminals only.
 */
class FTerminalProgress
{
public:
	enum class EWhenPiped
	{
		LinePerUpdate,
		Silent,
	};

	FTerminalProgress(std::FILE* InStream, EWhenPiped InWhenPiped);
	~FTerminalProgress();

	FTerminalProgress(const FTerminalProgress&) = delete;
	FTerminalProgress& operator=(const FTerminalProgress&) = delete;

	void Update(const std::string& InText);

	/** Whether updates rewrite one line on a terminal. */
	bool IsInPlace() const { return bInPlace; }

	/** Ends the line that is being rewritten, so that later output starts on a line of its own. */
	void Finish();

	/** Erases the line that is being rewritten, so that later output takes its place. */
	void Clear();

private:
	std::FILE* Stream;
	bool bInPlace;
	bool bShown = false;
	EWhenPiped WhenPiped;
};
