// Known-answer checks of the release libcrypto on its target: SHA-256 (FIPS 180-2, "abc") and
// AES-128-GCM (test case 3 of McGrew and Viega's GCM paper). Both run through the target's
// assembly code, which a faulty assembler or linker breaks silently. Prints "ok" or the failing
// check.
#include <openssl/evp.h>
#include <stdio.h>
#include <string.h>

static int from_hex(const char* h, unsigned char* out) {
  int n = 0;
  for (; h[0] && h[1]; h += 2) {
    unsigned v;
    sscanf(h, "%2x", &v);
    out[n++] = (unsigned char)v;
  }
  return n;
}

static int same(const char* what, const unsigned char* got, const char* want_hex) {
  unsigned char want[128];
  int n = from_hex(want_hex, want);
  if (memcmp(got, want, (size_t)n) == 0) return 1;
  printf("FAIL %s:", what);
  for (int i = 0; i < n; ++i) printf("%02x", got[i]);
  printf("\n");
  return 0;
}

int main(void) {
  int ok = 1;
  unsigned char md[32];
  unsigned int mdlen = 0;
  EVP_Digest("abc", 3, md, &mdlen, EVP_sha256(), NULL);
  ok &= same("sha256", md, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");

  unsigned char key[16], iv[12], pt[64], ct[64], tag[16];
  from_hex("feffe9928665731c6d6a8f9467308308", key);
  from_hex("cafebabefacedbaddecaf888", iv);
  int ptlen = from_hex(
      "d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a72"
      "1c3c0c95956809532fcf0e2449a6b525b16aedf5aa0de657ba637b391aafd255",
      pt);
  EVP_CIPHER_CTX* c = EVP_CIPHER_CTX_new();
  int n = 0, m = 0;
  EVP_EncryptInit_ex(c, EVP_aes_128_gcm(), NULL, key, iv);
  EVP_EncryptUpdate(c, ct, &n, pt, ptlen);
  EVP_EncryptFinal_ex(c, ct + n, &m);
  EVP_CIPHER_CTX_ctrl(c, EVP_CTRL_GCM_GET_TAG, 16, tag);
  EVP_CIPHER_CTX_free(c);
  ok &= same("aes-128-gcm ciphertext", ct,
             "42831ec2217774244b7221b784d0d49ce3aa212f2c02a4e035c17e2329aca12e"
             "21d514b25466931c7d8f6a5aac84aa051ba30b396a0aac973d58e091473f5985");
  ok &= same("aes-128-gcm tag", tag, "4d5c2af327cd64a62cf35abd2ba6fab4");
  if (ok) printf("ok\n");
  return ok ? 0 : 1;
}
