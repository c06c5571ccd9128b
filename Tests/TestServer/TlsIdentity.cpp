#include "TlsIdentity.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>
#include <stdexcept>

namespace VocalithTest
{
namespace
{
template<class T, void (*Free)(T*)>
using TOwned = std::unique_ptr<T, std::integral_constant<decltype(Free), Free>>;

void Check(bool bOk, const char* What)
{
	if (!bOk)
	{
		throw std::runtime_error(std::string("self-signed certificate: ") + What);
	}
}

void AddExtension(X509* Certificate, int Nid, const char* Value)
{
	X509V3_CTX Context;
	X509V3_set_ctx_nodb(&Context);
	X509V3_set_ctx(&Context, Certificate, Certificate, nullptr, nullptr, 0);
	TOwned<X509_EXTENSION, X509_EXTENSION_free> Extension(X509V3_EXT_conf_nid(nullptr, &Context, Nid, Value));
	Check(Extension && X509_add_ext(Certificate, Extension.get(), -1) == 1, Value);
}

std::string ReadAll(BIO* Memory)
{
	char* Data = nullptr;
	const long Length = BIO_get_mem_data(Memory, &Data);
	return std::string(Data, static_cast<size_t>(Length));
}
} // namespace

FTlsIdentity MakeSelfSignedIdentity()
{
	TOwned<EVP_PKEY, EVP_PKEY_free> Key(EVP_EC_gen("P-256"));
	Check(Key != nullptr, "key");
	TOwned<X509, X509_free> Certificate(X509_new());
	Check(Certificate && X509_set_version(Certificate.get(), 2) == 1, "version");

	// Distinct serial numbers keep clients that cache certificates from mixing up test runs.
	unsigned char Serial[8];
	Check(RAND_bytes(Serial, sizeof(Serial)) == 1, "serial");
	Serial[0] &= 0x7F;
	TOwned<BIGNUM, BN_free> SerialNumber(BN_bin2bn(Serial, sizeof(Serial), nullptr));
	Check(SerialNumber && BN_to_ASN1_INTEGER(SerialNumber.get(), X509_get_serialNumber(Certificate.get())), "serial");

	X509_gmtime_adj(X509_getm_notBefore(Certificate.get()), -60);
	X509_gmtime_adj(X509_getm_notAfter(Certificate.get()), 24 * 60 * 60);
	Check(X509_set_pubkey(Certificate.get(), Key.get()) == 1, "public key");
	X509_NAME* Name = X509_get_subject_name(Certificate.get());
	Check(X509_NAME_add_entry_by_txt(Name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0) == 1, "name");
	Check(X509_set_issuer_name(Certificate.get(), Name) == 1, "issuer");
	AddExtension(Certificate.get(), NID_basic_constraints, "critical,CA:TRUE");
	AddExtension(Certificate.get(), NID_subject_key_identifier, "hash");
	AddExtension(Certificate.get(), NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
	Check(X509_sign(Certificate.get(), Key.get(), EVP_sha256()) > 0, "signature");

	TOwned<BIO, BIO_free_all> CertificateText(BIO_new(BIO_s_mem()));
	TOwned<BIO, BIO_free_all> KeyText(BIO_new(BIO_s_mem()));
	Check(PEM_write_bio_X509(CertificateText.get(), Certificate.get()) == 1, "certificate PEM");
	Check(PEM_write_bio_PrivateKey(KeyText.get(), Key.get(), nullptr, nullptr, 0, nullptr, nullptr) == 1, "key PEM");
	return {ReadAll(CertificateText.get()), ReadAll(KeyText.get())};
}
} // namespace VocalithTest
