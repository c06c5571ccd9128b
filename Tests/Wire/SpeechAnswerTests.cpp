/*
 * Feeds server answers to the readers and compares the problem each one reports, word for word.
 * Said turns readers with different answer types into one FReader signature, so a single table can
 * hold them together. An empty expected problem means that the answer must be accepted.
 */
#include "SpeechAnswers.h"

#include <gtest/gtest.h>

#include <functional>

namespace VocalithWire
{
namespace
{
/** What a reader said of a text: empty when it read it. */
using FReader = std::function<std::string(std::string_view)>;

// TAnswer is deduced from the function passed in. Only success or the problem text survives; the
// parsed answer itself is dropped. The lambda copies the function pointer, so it stays valid after
// Said returns.
template<typename TAnswer>
FReader Said(std::optional<TAnswer> (*Read)(std::string_view, std::string&))
{
	return [Read](std::string_view Text)
	{
		std::string Problem;
		return Read(Text, Problem) ? std::string() : Problem;
	};
}

TEST(SpeechAnswers, AnswersThatAreNotWhatTheyShouldBeAreRefusedWithTheReason)
{
	struct FCase
	{
		FReader Read;
		// Owns its text because some cases are joined at run time; a view of such a temporary
		// would dangle.
		std::string Text;
		std::string_view ExpectedProblem;
	};
	const FReader Recognition = Said(&ReadRecognitionAnswer);
	const FReader Synthesis = Said(&ReadSynthesisAnswer);
	const FReader Classification = Said(&ReadClassificationAnswer);
	// Stops right after "audio":, so a case appends the audio value and the two braces that close
	// result and the outer object.
	constexpr std::string_view Synthesized = R"({"success":true,"code":200,"message":{"description":"success."},"result":{"lang":"en","spk_id":0,"speed":1.0,"volume":1.0,"sample_rate":16000,"duration":1,"save_path":null,"audio":)";
	// Each faulty answer is otherwise well formed, so the message must name the exact field, with
	// its index inside arrays, as in result.results[0].prob.
	const FCase Cases[] = {
		// As deployed servers answer: no requestId.
		{Recognition, R"({"success":true,"code":200,"message":{"description":"success"},"result":{"transcription":"hi"}})", ""},
		{Recognition, "Internal Server Error", "is not JSON (Invalid value. at offset 0)"},
		{Recognition, R"(["success"])", "is not a JSON object"},
		{Recognition, R"({"success":true,"message":{"description":"success"},"result":{"transcription":"hi"}})", "has no integer \"code\""},
		{Recognition, R"({"success":true,"code":200,"message":"success","result":{"transcription":"hi"}})", "has no object \"message\""},
		{Recognition, R"({"success":false,"code":509,"message":{"description":"Unknown error occurred."}})", "reports failure: code 509, Unknown error occurred."},
		{Recognition, R"({"success":true,"code":200,"message":{"description":"success"}})", "has no object \"result\""},
		{Recognition, R"({"success":true,"code":200,"message":{"description":"success"},"result":{"text":"hi"}})", "has no string \"result.transcription\""},
		{Synthesis, std::string(Synthesized) + R"("UklGRg=="}})", ""},
		{Synthesis, std::string(Synthesized) + R"("UklG*g=="}})", "\"result.audio\" is not Base64"},
		{Classification, R"({"success":true,"code":200,"message":{"description":"success"},"result":{"topk":1,"results":["Speech"]}})", "\"result.results[0]\" is not an object"},
		{Classification, R"({"success":true,"code":200,"message":{"description":"success"},"result":{"topk":1,"results":[{"class_name":"Speech","prob":"high"}]}})", "has no number \"result.results[0].prob\""},
		{Said(&ReadSynthesisStreamMessage), R"({"audio":""})", "has no integer \"status\""},
		{Said(&ReadSynthesisStreamMessage), R"({"status":1,"audio":"A"})", "\"audio\" is not Base64"},
		{Said(&ReadRecognitionStreamMessage), R"({"result":7})", "has no string \"result\""},
		{Said(&ReadStreamedPiece), "AAAA=AAA", "is not Base64"},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Text);
		EXPECT_EQ(Case.Read(Case.Text), Case.ExpectedProblem);
	}
}
} // namespace
} // namespace VocalithWire
