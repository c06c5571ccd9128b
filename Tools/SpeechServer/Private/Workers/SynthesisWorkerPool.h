#pragma once

#include "ServerLog.h"
#include "SpeechSynthesizer.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace VocalithServer
{
struct FSynthesisWorkerSettings
{
	/** Started as `Program --synthesis-worker 3 [VOICE_FOLDER...]` for each worker. */
	std::filesystem::path Program;
	/** Folders of the neural voices the workers speak with; none means the classic voices. */
	std::vector<std::filesystem::path> NeuralVoices;
	int Workers = 2;
	/** Longest one synthesis may take before its worker is ended. */
	std::chrono::milliseconds Timeout = std::chrono::seconds(30);
};

/**
 * A synthesizer whose engines run in worker processes: one synthesis per worker at a time,
 * side by side across workers. A worker that dies or runs past the deadline fails only the
 * synthesis it was serving and is replaced at once.
 */
class FSynthesisWorkerPool final : public ISpeechSynthesizer
{
public:
	/** Starts every worker and waits for their voice tables; null with OutError when none started. */
	static std::unique_ptr<FSynthesisWorkerPool> Start(const FSynthesisWorkerSettings& Settings, FServerLog& Log, std::string& OutError);
	~FSynthesisWorkerPool() override;

	const std::vector<FVoiceInfo>& GetVoices() const override;
	ESynthesisResult Synthesize(std::string_view Text, const FSynthesisSettings& Settings, const FAudioPieceSink& OnAudio) override;

	/** Workers running (idle or busy) and workers replaced since the start. */
	struct FCounts
	{
		int Alive = 0;
		int Restarted = 0;
	};
	/**
	 * Replaces the idle workers that have ended (killed from outside, say), then counts, so that the
	 * counts say what the next synthesis would find. Safe from any thread.
	 */
	FCounts CheckWorkers();

	/** Ends every synthesis under way (they fail) and lets no new one start. */
	void Stop();

private:
	struct FImpl;
	explicit FSynthesisWorkerPool(std::unique_ptr<FImpl> InImpl);
	std::unique_ptr<FImpl> Impl;
};
} // namespace VocalithServer
