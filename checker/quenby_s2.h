/* The data-file checker library: checks an Intel HEX or Motorola S-record
 * file record by record and copies the records and the tail behind the end
 * record to two optional files. Loaded by name with dlopen. */
#ifndef CHECKER_QUENBY_S2_H_
#define CHECKER_QUENBY_S2_H_

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define QUENBY_S2_LIB_NAME "libquenby_s2_dll.so"
#define QUENBY_S2_FORM_CHK_NAME "quenby_s2_form_chk"

/* An output path equal to this (byte for byte) means: write no such file. */
#define QUENBY_S2_NO_FILE "NULL___"

enum {
  QUENBY_S2_OK = 0,
  QUENBY_S2_IN_OPEN_FAILED = 1,
  QUENBY_S2_OUT1_CREATE_FAILED = 2,
  QUENBY_S2_OUT2_CREATE_FAILED = 3,
  QUENBY_S2_IN_CLOSE_FAILED = 4,
  QUENBY_S2_OUT1_CLOSE_FAILED = 5,
  QUENBY_S2_OUT2_CLOSE_FAILED = 6,
  QUENBY_S2_IN_READ_FAILED = 7,
  QUENBY_S2_OUT1_WRITE_FAILED = 8,
  QUENBY_S2_OUT2_WRITE_FAILED = 9,

  QUENBY_S2_S_NO_S = 21,
  QUENBY_S2_S_TYPE = 22,
  QUENBY_S2_S_COUNT = 23,
  QUENBY_S2_S_ADDRESS = 24,
  QUENBY_S2_S_S5_MISMATCH = 25,
  QUENBY_S2_S_CHECKSUM = 26,

  QUENBY_S2_HEX_NO_COLON = 41,
  QUENBY_S2_HEX_TYPE_04_05 = 42,
  QUENBY_S2_HEX_TYPE = 43,
  QUENBY_S2_HEX_ADDRESS = 44,
  QUENBY_S2_HEX_CHECKSUM = 45,
  QUENBY_S2_HEX_LENGTH = 46,

  QUENBY_S2_NOT_HEX_DIGIT = 61,
  QUENBY_S2_BAD_LINE_END = 62,
  QUENBY_S2_NO_CTRL_Z = 63,
  QUENBY_S2_UNKNOWN_FORMAT = 64
};

/* Returns one of the results above. line and pos: the 1-based line and
 * character position of the first fault, both 0 on success. aux: the expected
 * checksum of the record checked last, or after QUENBY_S2_S_S5_MISMATCH the
 * number of data records counted; written only by the record check. */
int32_t quenby_s2_form_chk(const char* in_path, const char* out1_path, const char* out2_path,
                           int32_t* line, int32_t* pos, int32_t* aux);

typedef int32_t (*quenby_s2_form_chk_fn)(const char* in_path, const char* out1_path,
                                         const char* out2_path, int32_t* line, int32_t* pos,
                                         int32_t* aux);

#ifdef __cplusplus
}
#endif

#endif /* CHECKER_QUENBY_S2_H_ */
