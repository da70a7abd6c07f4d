// Atomic operations of the release toolchain on its target, each size from 1 to 8 bytes: on
// ARMv5 every one is a call into the kernel-helper routines of the builtins library, where a
// wrong shift or mask corrupts the neighbouring bytes and a lost update miscounts. Checks each
// operation's result and its neighbours, then four threads adding to counters of every size at
// once. Prints "ok" or the failing checks.
#include <pthread.h>
#include <stdint.h>
#include <stdio.h>

// One field of each size between guard bytes, the small ones away from a word's first byte.
struct cell {
  uint8_t guard0;
  uint8_t u8;
  uint16_t u16;
  uint32_t u32;
  uint8_t guard1[3];
  uint8_t u8b;
  uint64_t u64;
  uint32_t guard2;
};

static int failures;

static void expect(const char* what, uint64_t got, uint64_t want) {
  if (got == want) return;
  printf("FAIL %s: got %llx, want %llx\n", what, (unsigned long long)got, (unsigned long long)want);
  ++failures;
}

// 8-byte __sync calls exist where the CPU has an 8-byte compare-and-swap, and on ARMv5, whose
// builtins library provides them through the kernel's helpers. 32-bit MIPS has neither: there
// they are calls that no library defines, and nothing built for it makes one.
#if defined(__GCC_HAVE_SYNC_COMPARE_AND_SWAP_8) || (defined(__ARM_ARCH) && __ARM_ARCH < 6)
enum { kSync8 = 1 };
#else
enum { kSync8 = 0 };
#endif

#define SEQUENCE(name, field, T, big)                                                             \
  static void sequence_##name(struct cell* c) {                                                   \
    T v = (T)(big);                                                                               \
    __atomic_store_n(&c->field, v, __ATOMIC_SEQ_CST);                                             \
    expect(#name " load", __atomic_load_n(&c->field, __ATOMIC_SEQ_CST), v);                       \
    expect(#name " fetch_add", __atomic_fetch_add(&c->field, 3, __ATOMIC_SEQ_CST), v);            \
    expect(#name " add_fetch", __atomic_add_fetch(&c->field, 2, __ATOMIC_SEQ_CST), (T)(v + 5));   \
    expect(#name " fetch_sub", __atomic_fetch_sub(&c->field, 7, __ATOMIC_SEQ_CST), (T)(v + 5));   \
    expect(#name " value", c->field, (T)(v - 2));                                                 \
    __atomic_store_n(&c->field, (T)0x5a, __ATOMIC_RELEASE);                                       \
    expect(#name " fetch_and", __atomic_fetch_and(&c->field, 0x0f, __ATOMIC_SEQ_CST), 0x5a);      \
    expect(#name " fetch_or", __atomic_fetch_or(&c->field, 0xf0, __ATOMIC_SEQ_CST), 0x0a);        \
    expect(#name " fetch_xor", __atomic_fetch_xor(&c->field, 0xff, __ATOMIC_SEQ_CST), 0xfa);      \
    expect(#name " fetch_nand", __atomic_fetch_nand(&c->field, 0x05, __ATOMIC_SEQ_CST), 0x05);    \
    expect(#name " after nand", c->field, (T) ~(T)0x05);                                          \
    expect(#name " exchange", __atomic_exchange_n(&c->field, v, __ATOMIC_SEQ_CST), (T) ~(T)0x05); \
    T want = (T)(v + 1);                                                                          \
    expect(                                                                                       \
        #name " failed cas",                                                                      \
        __atomic_compare_exchange_n(&c->field, &want, 9, 0, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST),  \
        0);                                                                                       \
    expect(#name " failed cas reads", want, v);                                                   \
    expect(                                                                                       \
        #name " cas",                                                                             \
        __atomic_compare_exchange_n(&c->field, &want, 9, 0, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST),  \
        1);                                                                                       \
    if (sizeof(T) < 8 || kSync8) {                                                                \
      expect(#name " sync val cas", __sync_val_compare_and_swap(&c->field, 9, 4), 9);             \
      expect(#name " sync fetch_and_add", __sync_fetch_and_add(&c->field, 1), 4);                 \
      expect(#name " sync lock_test_and_set", __sync_lock_test_and_set(&c->field, 1), 5);         \
      __sync_lock_release(&c->field);                                                             \
      __sync_synchronize();                                                                       \
      expect(#name " after release", c->field, 0);                                                \
    }                                                                                             \
  }
SEQUENCE(u8, u8, uint8_t, 0xfe)
SEQUENCE(u8b, u8b, uint8_t, 0x80)
SEQUENCE(u16, u16, uint16_t, 0xfffe)
SEQUENCE(u32, u32, uint32_t, 0xfffffffeu)
SEQUENCE(u64, u64, uint64_t, 0x1fffffffeull)

static struct cell shared;
enum { THREADS = 4, ROUNDS = 20000 };

static void* add_up(void* arg) {
  (void)arg;
  for (int i = 0; i < ROUNDS; ++i) {
    __atomic_fetch_add(&shared.u8, 1, __ATOMIC_RELAXED);
    __atomic_fetch_add(&shared.u16, 1, __ATOMIC_SEQ_CST);
    __atomic_fetch_add(&shared.u32, 1, __ATOMIC_ACQ_REL);
    __atomic_fetch_add(&shared.u8b, 1, __ATOMIC_SEQ_CST);
    uint64_t old = __atomic_load_n(&shared.u64, __ATOMIC_RELAXED);
    while (!__atomic_compare_exchange_n(&shared.u64, &old, old + 0x100000001ull, 1,
                                        __ATOMIC_SEQ_CST, __ATOMIC_RELAXED)) {
    }
  }
  return 0;
}

int main(void) {
  struct cell c = {0xa5, 0, 0, 0, {0xa5, 0xa5, 0xa5}, 0, 0, 0xa5a5a5a5u};
  sequence_u8(&c);
  sequence_u8b(&c);
  sequence_u16(&c);
  sequence_u32(&c);
  sequence_u64(&c);
  expect("guards untouched",
         c.guard0 == 0xa5 && c.guard1[0] == 0xa5 && c.guard1[1] == 0xa5 && c.guard1[2] == 0xa5 &&
             c.guard2 == 0xa5a5a5a5u,
         1);

  pthread_t threads[THREADS];
  for (int i = 0; i < THREADS; ++i) pthread_create(&threads[i], 0, add_up, 0);
  for (int i = 0; i < THREADS; ++i) pthread_join(threads[i], 0);
  const uint64_t n = (uint64_t)THREADS * ROUNDS;
  expect("threads u8", shared.u8, (uint8_t)n);
  expect("threads u8b", shared.u8b, (uint8_t)n);
  expect("threads u16", shared.u16, (uint16_t)n);
  expect("threads u32", shared.u32, n);
  expect("threads u64", shared.u64, n * 0x100000001ull);
  if (failures == 0) printf("ok\n");
  return failures == 0 ? 0 : 1;
}
