/*
 * Exercises the streaming endpoints: chunked HTTP synthesis, and the WebSocket sessions for
 * recognition and synthesis. A WebSocket test connects, sends a start message, reads the ready
 * answer, exchanges audio or texts, and ends the session or provokes an error. Messages are
 * checked twice over, as values and as raw key lists, so a change in the wire format fails even if
 * the values still read well. Most tests share one server, so each opens its own connection; the
 * length limit test starts a server of its own.
 */
#include "MonoAudio.h"
#include "SpeechAnswers.h"
#include "SpeechRequests.h"
#include "SpeechTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace VocalithServer::Testing
{
namespace
{
using FKeys = std::vector<std::string>;

const std::string RecognitionStart = VocalithWire::MakeRecognitionStreamStart("Hello_Vemrik.wav");
const std::string RecognitionEnd = VocalithWire::MakeRecognitionStreamEnd("Hello_Vemrik.wav");
const std::string SynthesisStart = VocalithWire::MakeSynthesisStreamStart();

// A failed connection is recorded, yet the client is still returned; callers therefore assert
// their first send.
FWebSocketClient ConnectOrFail(std::string_view Path)
{
	FWebSocketClient Client;
	std::string Error;
	EXPECT_TRUE(Client.Connect(FSpeechServerUnderTest::GetShared().GetPort(), Path, Error)) << Error;
	return Client;
}

rapidjson::Document ReceiveJson(FWebSocketClient& Client)
{
	const std::optional<FWebSocketMessage> Message = Client.Receive();
	if (!Message)
	{
		// Whether the server closed the connection tells a session that ended early from one that
		// merely stayed silent.
		ADD_FAILURE() << "no message; closed by server: " << Client.WasClosedByServer();
		return rapidjson::Document();
	}
	EXPECT_TRUE(Message->bText);
	return ParseOrFail(Message->Data);
}

/** The next message of a synthesis session, read; OutText keeps it as it came, for its keys. */
std::optional<VocalithWire::FSynthesisStreamMessage> ReceiveSynthesisMessage(FWebSocketClient& Client, std::string& OutText)
{
	const std::optional<FWebSocketMessage> Message = Client.Receive();
	OutText = Message ? Message->Data : std::string();
	// Stays as the reported problem when nothing arrived; otherwise the reader gets to fill it in.
	std::string Problem = "no message";
	std::optional<VocalithWire::FSynthesisStreamMessage> Read = Message ? VocalithWire::ReadSynthesisStreamMessage(Message->Data, Problem) : std::nullopt;
	EXPECT_TRUE(Read) << Problem << " in: " << OutText.substr(0, 200);
	return Read;
}

// Call this only after every expected message has been read, since one more message fails the
// first check. 1000 is the WebSocket code for a normal closure.
void ExpectClosedNormally(FWebSocketClient& Client)
{
	EXPECT_FALSE(Client.Receive(std::chrono::seconds(10)).has_value());
	EXPECT_TRUE(Client.WasClosedByServer());
	EXPECT_EQ(Client.GetCloseCode(), 1000);
}

TEST(HttpSynthesisStream, SendsBase64PiecesOfRawPcmThatConcatenate)
{
	constexpr std::string_view Text = "Hello there. This is streamed speech. Goodbye for now.";
	std::vector<std::string> Chunks;
	// The callback keeps the chunks apart as they arrive, because Reply.Body holds them joined and
	// the piece boundaries would be lost.
	const FHttpReply Reply = SendHttpRequest(FSpeechServerUnderTest::GetShared().GetPort(), "POST", "/paddlespeech/tts/streaming", VocalithWire::MakeSynthesisRequest({.Text = Text}), {}, std::chrono::seconds(60), [&Chunks](auto, std::string_view Chunk)
		{
			Chunks.emplace_back(Chunk);
			return true;
		});
	ASSERT_EQ(Reply.Status, 200u) << Reply.Error;
	EXPECT_TRUE(Reply.bChunked);
	EXPECT_TRUE(Reply.bComplete);
	EXPECT_TRUE(Reply.GetHeader("Content-Type").empty());
	// The loop below leaves out the last chunk, so three chunks guarantee that at least two are
	// checked.
	ASSERT_GE(Chunks.size(), 3u);
	std::string Problem;
	// The last chunk is left out because it carries whatever remains and may end in padding.
	for (size_t Index = 0; Index + 1 < Chunks.size(); ++Index)
	{
		const std::optional<std::vector<uint8_t>> Piece = VocalithWire::ReadStreamedPiece(Chunks[Index], Problem);
		ASSERT_TRUE(Piece) << Problem;
		EXPECT_EQ(Chunks[Index].find('='), std::string::npos);
		// Base64 encodes 3 bytes at a time and a sample takes 2, so multiples of 6 bytes hold
		// whole samples and need no '='. 6 bytes become 8 characters, while 4 bytes would end in
		// "==".
		EXPECT_EQ(Piece->size() % 6, 0u);
	}
	// Decodes the joined text in one go, which works only because no piece before the last has
	// padding.
	const std::optional<std::vector<uint8_t>> Pcm = VocalithWire::ReadStreamedPiece(Reply.Body, Problem);
	ASSERT_TRUE(Pcm) << Problem;
	// Two bytes per sample: streaming must yield as many samples as the plain endpoint does for
	// the same text.
	EXPECT_EQ(Pcm->size() / 2, SynthesizeSpeech(Text).size());
}

TEST(HttpSynthesisStream, RefusesBadInputWithAnEnvelope)
{
	const FHttpReply Reply = PostJson("/paddlespeech/tts/streaming", R"({"text":"hi","spk_id":42})");
	// The refusal travels in the body: HTTP still answers 200 and the envelope carries 400.
	ASSERT_EQ(Reply.Status, 200u);
	std::string Problem;
	const std::optional<VocalithWire::FAnswerEnvelope> Answer = VocalithWire::ReadAnswerEnvelope(Reply.Body, Problem);
	ASSERT_TRUE(Answer) << Problem;
	EXPECT_EQ(Answer->Code, 400);
	EXPECT_EQ(Answer->Description, "invalid spk_id value, the choice of value is 0, 1, 2, 3.");
}

TEST(WebSocketRecognition, AnswersEveryFrameThenTheFinalTextThenFinished)
{
	const std::vector<int16_t> Speech = SynthesizeSpeech("please open the door", 3);
	FWebSocketClient Client = ConnectOrFail("/paddlespeech/asr/streaming");
	ASSERT_TRUE(Client.SendText(RecognitionStart));
	const std::optional<FWebSocketMessage> Ready = Client.Receive();
	ASSERT_TRUE(Ready);
	EXPECT_EQ(Ready->Data, R"({"status":"ok","signal":"server_ready"})");
	std::string LastPartial;
	for (const std::vector<uint8_t>& Frame : MakeFrames(Speech))
	{
		// Sending and receiving alternate, so a frame without an answer fails at once instead of
		// shifting all later answers.
		ASSERT_TRUE(Client.SendBinary(Frame));
		const rapidjson::Document Partial = ReceiveJson(Client);
		ASSERT_EQ(KeysOf(Partial), FKeys{"result"});
		// Overwritten for each frame, even by an empty text, so the check after the loop is about
		// the last frame.
		LastPartial = StringOf(Partial, "result");
	}
	EXPECT_FALSE(LastPartial.empty());
	ASSERT_TRUE(Client.SendText(RecognitionEnd));
	std::string Final;
	rapidjson::Document Message = ReceiveJson(Client);
	// The final text comes in a message of its own before "finished". If it is left out, Message
	// already is the finished one and Final stays empty, which the check for "door" reports.
	if (KeysOf(Message) == FKeys{"result"})
	{
		Final = StringOf(Message, "result");
		Message = ReceiveJson(Client);
	}
	// The extra parentheses keep the commas inside the braces from splitting the macro's
	// arguments.
	EXPECT_EQ(KeysOf(Message), (FKeys{"status", "signal", "result"}));
	EXPECT_EQ(StringOf(Message, "status"), "ok");
	EXPECT_EQ(StringOf(Message, "signal"), "finished");
	EXPECT_EQ(StringOf(Message, "result"), "");
	EXPECT_NE(Final.find("door"), std::string::npos) << Final;
	ExpectClosedNormally(Client);
}

TEST(WebSocketRecognition, AStreamPastItsLengthIsFinishedAndTheCloseSaysWhy)
{
	FSpeechServerOptions Options = MakeTestOptions();
	// Needs its own server, as this limit would cut off the streams of other tests on the shared
	// one.
	Options.MaxStreamSeconds = 1.0;
	FSpeechServerUnderTest Server(Options);
	FWebSocketClient Client;
	std::string Error;
	ASSERT_TRUE(Client.Connect(Server.GetPort(), "/paddlespeech/asr/streaming", Error)) << Error;
	ASSERT_TRUE(Client.SendText(RecognitionStart));
	ASSERT_TRUE(Client.Receive());
	// Frames past the length may meet a closing session; whether they are sent does not matter.
	for (const std::vector<uint8_t>& Frame : MakeFrames(MakeSine(440.0, 2.0)))
	{
		// Two seconds are 32000 samples, or 24 frames. The 12th takes the total from 14960 to
		// 16320 samples, past the 16000 that make one second.
		Client.SendBinary(Frame);
	}
	bool bFinished = false;
	// Reads past any partial results until no message comes. That happens on a close or after 10
	// seconds of silence, so the close is checked separately below.
	while (const std::optional<FWebSocketMessage> Message = Client.Receive(std::chrono::seconds(10)))
	{
		bFinished = bFinished || Message->Data.find("\"signal\":\"finished\"") != std::string::npos;
	}
	EXPECT_TRUE(bFinished);
	EXPECT_TRUE(Client.WasClosedByServer());
	EXPECT_EQ(Client.GetCloseCode(), 1000);
	EXPECT_EQ(Client.GetCloseReason(), "stream longer than 1 seconds");
}

TEST(WebSocketSynthesis, StreamsAudioPerTextThenFinishesTheSession)
{
	FWebSocketClient Client = ConnectOrFail("/paddlespeech/tts/streaming");
	ASSERT_TRUE(Client.SendText(SynthesisStart));
	std::string Received;
	const std::optional<VocalithWire::FSynthesisStreamMessage> Ready = ReceiveSynthesisMessage(Client, Received);
	ASSERT_TRUE(Ready);
	EXPECT_EQ(KeysOf(ParseOrFail(Received)), (FKeys{"status", "signal", "session"}));
	EXPECT_EQ(Ready->Status, 0);
	EXPECT_EQ(Ready->Signal, "server ready");
	// Kept because the end message must name this session and the finished answer must repeat it.
	const std::string Session = Ready->Session;
	EXPECT_EQ(Session.size(), 32u);
	EXPECT_TRUE(std::all_of(Session.begin(), Session.end(), [](char C)
		{
			return (C >= '0' && C <= '9') || (C >= 'a' && C <= 'f');
		}));

	const std::string Texts[] = {VocalithWire::MakeSynthesisRequest({.Text = "Hello there, first text."}), VocalithWire::MakeSynthesisRequest({.Text = "And the second one.", .SpeakerId = 2})};
	// Both texts are sent before any audio is read, so the server has to keep them in order and
	// finish one before the next.
	for (const std::string& Text : Texts)
	{
		ASSERT_TRUE(Client.SendText(Text));
	}
	for (size_t TextIndex = 0; TextIndex < std::size(Texts); ++TextIndex)
	{
		SCOPED_TRACE(Texts[TextIndex]);
		size_t Pieces = 0;
		std::optional<VocalithWire::FSynthesisStreamMessage> Message = ReceiveSynthesisMessage(Client, Received);
		// Status 1 marks a piece of audio and status 2 the end of one text, so the loop stops on
		// the message that the checks below look at.
		while (Message && Message->Status == 1)
		{
			EXPECT_EQ(KeysOf(ParseOrFail(Received)), (FKeys{"status", "audio"}));
			ASSERT_TRUE(Message->Audio);
			EXPECT_FALSE(Message->Audio->empty());
			EXPECT_EQ(Message->Audio->size() % 2, 0u);
			++Pieces;
			Message = ReceiveSynthesisMessage(Client, Received);
		}
		ASSERT_TRUE(Message);
		// A single piece would mean the text was sent whole and not streamed.
		EXPECT_GT(Pieces, 1u);
		EXPECT_EQ(KeysOf(ParseOrFail(Received)), (FKeys{"status", "audio"}));
		EXPECT_EQ(Message->Status, 2);
		// The audio must be present and empty: a missing one is an empty optional, which does not
		// equal an empty vector.
		EXPECT_EQ(Message->Audio, std::vector<uint8_t>());
	}
	ASSERT_TRUE(Client.SendText(VocalithWire::MakeSynthesisStreamEnd(Session)));
	const std::optional<FWebSocketMessage> Finished = Client.Receive();
	ASSERT_TRUE(Finished);
	// Compared as raw text, so the order of keys and the spacing count too.
	EXPECT_EQ(Finished->Data, R"({"status":0,"signal":"finished","session":")" + Session + R"("})");
	ExpectClosedNormally(Client);
}

TEST(WebSocketSynthesis, ARefusedTextIsAnsweredAfterTheTextsBeforeIt)
{
	FWebSocketClient Client = ConnectOrFail("/paddlespeech/tts/streaming");
	ASSERT_TRUE(Client.SendText(SynthesisStart));
	std::string Received;
	ASSERT_TRUE(ReceiveSynthesisMessage(Client, Received));
	// The refusal is known at once, while the first text is still being synthesized.
	ASSERT_TRUE(Client.SendText(VocalithWire::MakeSynthesisRequest({.Text = "Hello there, first text."})));
	ASSERT_TRUE(Client.SendText(VocalithWire::MakeSynthesisRequest({.Text = "\xE0\xB8\xAA\xE0\xB8\xA7\xE0\xB8\xB1\xE0\xB8\xAA\xE0\xB8\x94\xE0\xB8\xB5"})));
	std::vector<int> Statuses;
	std::optional<VocalithWire::FSynthesisStreamMessage> Message;
	do
	{
		Message = ReceiveSynthesisMessage(Client, Received);
		// Also ends the loop when messages stop coming, as no -1 would ever arrive then.
		ASSERT_TRUE(Message);
		// Keeps only changes of status, since the number of pieces may vary: 1, 1, 1, 2, -1
		// becomes 1, 2, -1.
		if (Statuses.empty() || Statuses.back() != Message->Status)
		{
			Statuses.push_back(Message->Status);
		}
	} while (Message->Status != -1);
	// A refusal that overtook the first text would leave {-1} or {1, -1} here.
	EXPECT_EQ(Statuses, (std::vector<int>{1, 2, -1}));
	EXPECT_NE(Message->Message.find("Thai"), std::string::npos) << Message->Message;
}

TEST(WebSocketChannels, ProtocolMistakesGetAnAnswerAndCloseOnlyWhenTheyMust)
{
	struct FCase
	{
		std::string_view Path;
		std::vector<std::string> Texts;
		bool bSendBinary;
		FKeys ExpectedKeys;
		// Held as text because recognition sends its status as a string and synthesis as a number.
		std::string_view ExpectedStatus;
		// 0 means that the session must stay open and answer another start.
		int ExpectedCloseCode;
	};
	// Unreadable or unsuitable texts leave the session open. Audio, a text or an end sent before
	// the start closes it with 1008, a policy violation; binary data on the synthesis channel
	// closes it with 1003, unsupported data.
	const FCase Cases[] = {
		{"/paddlespeech/asr/streaming", {}, true, {"status", "signal", "message"}, "error", 1008},
		{"/paddlespeech/asr/streaming", {"not json"}, false, {"status", "message"}, "ok", 0},
		{"/paddlespeech/asr/streaming", {R"({"signal":"pause"})"}, false, {"status", "message"}, "ok", 0},
		{"/paddlespeech/asr/streaming", {RecognitionEnd}, false, {"status", "signal", "message"}, "error", 1008},
		{"/paddlespeech/tts/streaming", {SynthesisStart, VocalithWire::MakeSynthesisRequest({.Text = "hi", .SpeakerId = 7})}, false, {"status", "audio", "message"}, "-1", 0},
		{"/paddlespeech/tts/streaming", {SynthesisStart, VocalithWire::MakeSynthesisRequest({.Text = ""})}, false, {"status", "audio", "message"}, "-1", 0},
		{"/paddlespeech/tts/streaming", {VocalithWire::MakeSynthesisRequest({.Text = "hi"})}, false, {"status", "audio", "message"}, "-1", 1008},
		{"/paddlespeech/tts/streaming", {"[1,2"}, false, {"status", "signal"}, "0", 0},
		{"/paddlespeech/tts/streaming", {SynthesisStart}, true, {"status", "audio", "message"}, "-1", 1003},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(std::string(Case.Path) + " " + (Case.Texts.empty() ? "binary" : Case.Texts.back()));
		FWebSocketClient Client = ConnectOrFail(Case.Path);
		for (const std::string& Text : Case.Texts)
		{
			ASSERT_TRUE(Client.SendText(Text));
		}
		if (Case.bSendBinary)
		{
			ASSERT_TRUE(Client.SendBinary(std::vector<uint8_t>(2720, 7)));
		}
		rapidjson::Document Reply = ReceiveJson(Client);
		// Cases that begin with a synthesis start get its ready answer first; the answer under
		// test is the one after it.
		if (StringOf(Reply, "signal") == "server ready")
		{
			Reply = ReceiveJson(Client);
		}
		EXPECT_EQ(KeysOf(Reply), Case.ExpectedKeys);
		const rapidjson::Value* Status = FindMember(Reply, "status");
		ASSERT_NE(Status, nullptr);
		// Numbers go through int, so -1 becomes "-1" and not a text with decimals.
		EXPECT_EQ(Status->IsString() ? std::string(StringView(*Status)) : std::to_string(static_cast<int>(Status->GetDouble())), Case.ExpectedStatus);
		if (Case.ExpectedCloseCode != 0)
		{
			EXPECT_FALSE(Client.Receive(std::chrono::seconds(10)).has_value());
			EXPECT_EQ(Client.GetCloseCode(), Case.ExpectedCloseCode);
			// The connection is closed, so the check that the session goes on does not apply.
			continue;
		}
		// The session goes on: a start is still answered.
		ASSERT_TRUE(Client.SendText(Case.Path.starts_with("/paddlespeech/asr") ? RecognitionStart : SynthesisStart));
		const rapidjson::Document Ready = ReceiveJson(Client);
		// The two channels spell it differently: recognition with an underscore, synthesis with a
		// space.
		EXPECT_TRUE(StringOf(Ready, "signal") == "server_ready" || StringOf(Ready, "signal") == "server ready");
		Client.Close();
	}
}
} // namespace
} // namespace VocalithServer::Testing
