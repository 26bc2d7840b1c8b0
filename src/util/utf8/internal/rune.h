// Runes: single Unicode characters as signed 32-bit code points, and C
// strings of them. The UTF-8 codec (bytes to rune and back), lengths and
// searches in zero-terminated UTF-8 strings, the rune counterparts of the C
// string functions, and character classes and simple case mappings from the
// Unicode Character Database. Malformed UTF-8 decodes to Runeerror one byte
// at a time; runes beyond Runemax encode as Runeerror. All functions are
// reentrant.
#ifndef UTIL_UTF8_INTERNAL_RUNE_H_
#define UTIL_UTF8_INTERNAL_RUNE_H_

#include <stdbool.h>
#include <stdint.h>

typedef int32_t Rune;

enum {
  UTFmax = 4,           // bytes of the longest character
  Runeself = 0x80,      // bytes below this stand for themselves
  Runeerror = 0xFFFD,   // what malformed UTF-8 decodes to
  Runemax = 0x10FFFF,   // the largest rune
};

#ifdef __cplusplus
extern "C" {
#endif

// Decodes the character at `s` into *r; returns its length, 1 to 4 (1 with
// Runeerror for malformed bytes). Reads as many bytes as the first announces.
int chartorune(Rune* r, const char* s);
// The same over at most n bytes: 0 (with Runeerror) when n <= 0 or the n
// bytes are a correct beginning of a longer character.
int charntorune(Rune* r, const char* s, int n);
// *consumed = charntorune's length; true unless the result is Runeerror from
// malformed bytes (an encoded U+FFFD is valid).
bool isvalidcharntorune(const char* s, int n, Rune* r, int* consumed);
// Writes the encoding of *r (1 to 4 bytes) to s; returns its length.
int runetochar(char* s, const Rune* r);
int runelen(Rune r);
int runenlen(const Rune* r, int n);
// Whether the n bytes at s hold the whole character their first announces.
bool fullrune(const char* s, int n);

int utflen(const char* s);
int utfnlen(const char* s, long n);
char* utfrune(const char* s, Rune c);
char* utfrrune(const char* s, Rune c);
char* utfutf(const char* s1, const char* s2);
// Copies from into [to, end), cut before the last character that starts
// before the buffer's last byte when it does not fit; always terminated.
// Returns the position of the terminator.
char* utfecpy(char* to, char* end, const char* from);

Rune* runestrcat(Rune* s1, const Rune* s2);
Rune* runestrchr(const Rune* s, Rune c);
int runestrcmp(const Rune* s1, const Rune* s2);
Rune* runestrcpy(Rune* s1, const Rune* s2);
// Copies into [s1, es1) through the terminator; returns the position after
// it, or of the terminator written in place of the last rune that fit.
Rune* runestrecpy(Rune* s1, Rune* es1, const Rune* s2);
// A copy from the C allocator (free() it), or null.
Rune* runestrdup(const Rune* s);
long runestrlen(const Rune* s);
Rune* runestrncat(Rune* s1, const Rune* s2, long n);
int runestrncmp(const Rune* s1, const Rune* s2, long n);
Rune* runestrncpy(Rune* s1, const Rune* s2, long n);
Rune* runestrrchr(const Rune* s, Rune c);
Rune* runestrstr(const Rune* s1, const Rune* s2);

bool isalpharune(Rune c);
bool isdigitrune(Rune c);
bool isspacerune(Rune c);
bool isideographicrune(Rune c);
bool isupperrune(Rune c);
bool islowerrune(Rune c);
bool istitlerune(Rune c);
Rune toupperrune(Rune c);
Rune tolowerrune(Rune c);
Rune totitlerune(Rune c);

#ifdef __cplusplus
}
#endif

#endif  // UTIL_UTF8_INTERNAL_RUNE_H_
