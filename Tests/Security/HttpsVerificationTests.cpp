#include "GameThread.h"
#include "HostText.h"
#include "HttpManager.h"
#include "HttpModule.h"
#include "JsonShapes.h"
#include "LogCapture.h"
#include "TestServer.h"
#include "VocalithManage.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>

namespace VocalithTest
{
namespace
{
enum class ETrust
{
	/** The system's authorities only. */
	Nothing,
	/** Another self-signed certificate than the server's. */
	OtherCertificate,
	/** The server's own certificate. */
	ServerCertificate,
};

struct FTrustCase
{
	const char* Name;
	ETrust Trust;
	bool bAccepted;
};

void PrintTo(const FTrustCase& Case, std::ostream* Out)
{
	*Out << Case.Name;
}

class FHttpsVerificationTest : public testing::TestWithParam<FTrustCase>
{
protected:
	void SetUp() override
	{
		Server.EnableTls();
		Server.OnHttp("POST", "/paddlespeech/text", HttpScript::ReplyJson(200, JsonShapes::TextSuccess("Trusted.")));
		ASSERT_TRUE(Server.Start());
		Other.EnableTls();
	}

	void TearDown() override
	{
		::unsetenv("VOCALITH_HTTP_CA_FILE");
		std::filesystem::remove(Authority);
		FHttpModule::Get().GetHttpManager().Flush(EHttpFlushReason::Shutdown);
		FVocalithManage::Destroy();
	}

	void Trust(const std::string& Pem)
	{
		std::ofstream(Authority) << Pem;
		::setenv("VOCALITH_HTTP_CA_FILE", Authority.c_str(), 1);
	}

	FTestServer Server;
	FTestServer Other;
	std::filesystem::path Authority = std::filesystem::temp_directory_path() / ("vocalith-authority-" + std::to_string(::getpid()) + ".pem");
};

TEST_P(FHttpsVerificationTest, PeerIsVerifiedAgainstTheTrustedCertificates)
{
	::unsetenv("VOCALITH_HTTP_CA_FILE");
	if (GetParam().Trust == ETrust::OtherCertificate)
	{
		Trust(Other.GetCertificatePem());
	}
	else if (GetParam().Trust == ETrust::ServerCertificate)
	{
		Trust(Server.GetCertificatePem());
	}
	FLogCapture Log("VocalithLog");
	FVocalithManage* Manage = FVocalithManage::Get();
	ASSERT_EQ(Server.GetBaseUrl().rfind("https://", 0), 0u);
	Manage->SetURL(FromUtf8(Server.GetBaseUrl()));
	std::string Answer;
	Manage->TextProcessingResponseDelegate.BindLambda([&Answer](bool, int32, const FPaddleSpeechTextProcessingResponse& Response)
		{
			Answer = ToUtf8(Response.PuncText);
		});

	ASSERT_TRUE(Manage->TextProcessing(TEXT("trusted")).IsValid());
	ASSERT_TRUE(PumpUntil([&Log]()
		{
			return !Log.GetLines().empty();
		},
		20.0));

	if (GetParam().bAccepted)
	{
		EXPECT_EQ(Answer, "Trusted.");
		EXPECT_EQ(Log.GetLines()[0].Message, "[200] success.");
		EXPECT_EQ(Server.GetRequests().size(), 1u);
	}
	else
	{
		// Refused during the handshake: the request itself never reached the server.
		EXPECT_EQ(Answer, "");
		EXPECT_EQ(Log.GetLines()[0].Message, "[-1] Unable to identify error types.");
		EXPECT_TRUE(Server.GetRequests().empty());
	}
}

INSTANTIATE_TEST_SUITE_P(Security, FHttpsVerificationTest,
	testing::Values(
		FTrustCase{"SelfSignedIsRefused", ETrust::Nothing, false},
		FTrustCase{"AnotherCertificateIsRefused", ETrust::OtherCertificate, false},
		FTrustCase{"TrustedCertificateIsAccepted", ETrust::ServerCertificate, true}),
	[](const testing::TestParamInfo<FTrustCase>& Info)
	{
		return std::string(Info.param.Name);
	});
} // namespace
} // namespace VocalithTest
