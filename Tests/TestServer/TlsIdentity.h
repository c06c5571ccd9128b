#pragma once

#include <string>

namespace VocalithTest
{
/** A certificate and its private key, both PEM. */
struct FTlsIdentity
{
	std::string CertificatePem;
	std::string PrivateKeyPem;
};

/**
 * A fresh self-signed certificate (P-256, valid for a day) for "127.0.0.1" and "localhost",
 * marked as its own authority so that a client can be told to trust exactly it. Throws
 * std::runtime_error when OpenSSL fails.
 */
FTlsIdentity MakeSelfSignedIdentity();
} // namespace VocalithTest
