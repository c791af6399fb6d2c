#include "exp_eval/CExpEval.h"
#include "security/CMD5Digest.h"
#include "security/CSHA1Digest.h"
#include "standard/CBase64.h"

#include <cstdint>
#include <string.h>

namespace hlx {

namespace {

// Plain text that was enciphered or deciphered is wiped before its memory is freed.
class CWipedStore {
public:
    CWipedStore() : m_bytes(64, "-") {}
    ~CWipedStore() {
        if (!m_bytes.empty())
            explicit_bzero(m_bytes.data(), m_bytes.length());
    }
    CWipedStore(const CWipedStore&) = delete;
    CWipedStore& operator=(const CWipedStore&) = delete;
    CHexStore& bytes() { return m_bytes; }

private:
    CHexStore m_bytes;
};

} // namespace

void CExpEval::_requireKey(CExpEval* evaluator, const char* where, const char* function) {
    // Without a key the tables are all zero, and the result would protect nothing.
    if (!evaluator->cipher().isKeyed())
        _fail(where, function, HLX_MSG("The cipher has no key."));
}

void CExpEval::_md5(CExpEval* evaluator, CMultiVariant& result, CMultiVariant& arguments) {
    do {
        const CVariant value = _takeArgument(arguments, "CExpEval::_md5", "MD5");
        CMD5Digest digest;
        digest.update(value.hexstore());
        result.push_back(CVariant(digest.digest()));
    } while (!arguments.empty());
}

void CExpEval::_sha1(CExpEval* evaluator, CMultiVariant& result, CMultiVariant& arguments) {
    do {
        const CVariant value = _takeArgument(arguments, "CExpEval::_sha1", "SHA1");
        CSHA1Digest digest;
        digest.update(value.hexstore());
        result.push_back(CVariant(digest.digest()));
    } while (!arguments.empty());
}

void CExpEval::_base64Encode(CExpEval* evaluator, CMultiVariant& result, CMultiVariant& arguments) {
    do {
        const CVariant value = _takeArgument(arguments, "CExpEval::_base64Encode", "BASE64.ENCODE");
        result.push_back(_stringValue(CBase64::encode(value.hexstore())));
    } while (!arguments.empty());
}

void CExpEval::_base64Decode(CExpEval* evaluator, CMultiVariant& result, CMultiVariant& arguments) {
    do {
        const CVariant value = _takeArgument(arguments, "CExpEval::_base64Decode", "BASE64.DECODE");
        result.push_back(CVariant(CBase64::decode(value.string())));
    } while (!arguments.empty());
}

void CExpEval::_encrypt(CExpEval* evaluator, CMultiVariant& result, CMultiVariant& arguments) {
    if (arguments.empty())
        _takeArgument(arguments, "CExpEval::_encrypt", "ENCRYPT");
    _requireKey(evaluator, "CExpEval::_encrypt", "ENCRYPT");
    CWipedStore data;
    while (!arguments.empty()) {
        const CHexStore bytes = _takeArgument(arguments, "CExpEval::_encrypt", "ENCRYPT").hexstore();
        data.bytes() += bytes;
    }
    // A length byte, the data and zeros up to whole blocks; a length byte that ends a block
    // adds a whole further block. Past 255 bytes the length byte keeps the low eight bits.
    const uint64_t length = data.bytes().length();
    const uint64_t used = length + 1;
    const uint64_t padding = used <= 8 ? 8 - used : 8 - used % 8;
    CHexStore block(used + padding, "-");
    block.push_back(static_cast<unsigned char>(length % 256));
    block += data.bytes();
    block.append(static_cast<unsigned char>(0), padding);
    evaluator->cipher().encrypt(block.data(), block.length(), CBlowfish::CBC);
    result.push_back(CVariant(block));
}

void CExpEval::_decrypt(CExpEval* evaluator, CMultiVariant& result, CMultiVariant& arguments) {
    if (arguments.empty())
        _takeArgument(arguments, "CExpEval::_decrypt", "DECRYPT");
    _requireKey(evaluator, "CExpEval::_decrypt", "DECRYPT");
    while (!arguments.empty()) {
        const CHexStore sealed = _takeArgument(arguments, "CExpEval::_decrypt", "DECRYPT").hexstore();
        if (sealed.length() < 8 || sealed.length() % 8 != 0)
            _fail("CExpEval::_decrypt", "DECRYPT",
                  HLX_MSG("Argument '%1' must be exactly eight (8) bytes long.").push(sealed.string()));
        CWipedStore plain;
        plain.bytes() = sealed;
        evaluator->cipher().decrypt(plain.bytes().data(), plain.bytes().length(), CBlowfish::CBC);
        const uint64_t count = plain.bytes()[0];
        if (count > plain.bytes().length() - 1)
            _fail("CExpEval::_decrypt", "DECRYPT",
                  HLX_MSG("Argument '%1' announces more bytes than it holds.").push(sealed.string()));
        result.push_back(CVariant(CHexStore(plain.bytes().data() + 1, count, "-")));
    }
}

void CExpEval::_sencrypt(CExpEval* evaluator, CMultiVariant& result, CMultiVariant& arguments) {
    if (arguments.empty())
        _takeArgument(arguments, "CExpEval::_sencrypt", "SENCRYPT");
    _requireKey(evaluator, "CExpEval::_sencrypt", "SENCRYPT");
    while (!arguments.empty()) {
        const std::string text = _takeArgument(arguments, "CExpEval::_sencrypt", "SENCRYPT").string();
        CHexStore sealed(16, "-");
        evaluator->cipher().encrypt_string(text, sealed);
        result.push_back(CVariant(sealed));
    }
}

void CExpEval::_sdecrypt(CExpEval* evaluator, CMultiVariant& result, CMultiVariant& arguments) {
    if (arguments.empty())
        _takeArgument(arguments, "CExpEval::_sdecrypt", "SDECRYPT");
    _requireKey(evaluator, "CExpEval::_sdecrypt", "SDECRYPT");
    while (!arguments.empty()) {
        const CHexStore sealed = _takeArgument(arguments, "CExpEval::_sdecrypt", "SDECRYPT").hexstore();
        std::string text;
        evaluator->cipher().decrypt_string(sealed, text);
        result.push_back(_stringValue(text));
    }
}

void CExpEval::_map_address(CExpEval* evaluator, CMultiVariant& result, CMultiVariant& arguments) {
    do {
        CVariant value = _takeArgument(arguments, "CExpEval::_map_address", "IP.MAP");
        value.convert(CVariantType::kIPAddress, CVariantSubType::kIPv6);
        result.push_back(value);
    } while (!arguments.empty());
}

void CExpEval::_unmap_address(CExpEval* evaluator, CMultiVariant& result, CMultiVariant& arguments) {
    do {
        CVariant value = _takeArgument(arguments, "CExpEval::_unmap_address", "IP.UNMAP");
        value.convert(CVariantType::kIPAddress, CVariantSubType::kIPv4);
        result.push_back(value);
    } while (!arguments.empty());
}

} // namespace hlx
