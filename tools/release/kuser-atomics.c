/* Atomic operations for ARM cores before ARMv6 (no ldrex/strex), through the helpers the Linux
 * kernel maps at the top of every process (Documentation/arm/kernel_user_helpers.rst): clang
 * turns every atomic of an ARMv5 target into a call to one of the functions below. Each helper
 * does the right thing on the running CPU (a restartable sequence on a uniprocessor ARMv5,
 * ldrex/strex with barriers on a newer SMP core), so one program serves both. Linked into the
 * compiler-rt builtins library of such targets (tools/release/prepare.sh), either byte order. */
#if !defined(__arm__)
#error "for ARM only"
#endif

#include <stdbool.h>
#include <stdint.h>

/* Returns 0 when *ptr held oldval and now holds newval; full barrier either way. */
typedef int kuser_cmpxchg_fn(uint32_t oldval, uint32_t newval, volatile uint32_t* ptr);
/* The same for 8 bytes (kernel 3.1 and later). */
typedef int kuser_cmpxchg64_fn(const uint64_t* oldval, const uint64_t* newval,
                               volatile uint64_t* ptr);
typedef void kuser_barrier_fn(void);
/* Each of these three names is the helper itself at a fixed address, so a call branches straight
   into the page the kernel maps. Nothing is linked or looked up, and a kernel that does not map
   that page makes the first call fault. */
#define kuser_cmpxchg (*(kuser_cmpxchg_fn*)0xffff0fc0)
#define kuser_cmpxchg64 (*(kuser_cmpxchg64_fn*)0xffff0f60)
#define kuser_barrier (*(kuser_barrier_fn*)0xffff0fa0)

enum op { OP_ADD, OP_SUB, OP_AND, OP_OR, OP_XOR, OP_NAND, OP_SET, OP_GET };

/* Computes in 64 bits for every operand size and leaves truncation to the callers. In one byte
   0xff + 1 gives 0x100 here and 0x00 once masked; 0 - 1 gives all ones and ends as 0xff. OP_SET
   ignores a and OP_GET ignores b, which lets exchange, store and load share the read-modify-write
   loops. */
static inline uint64_t apply(enum op op, uint64_t a, uint64_t b) {
  switch (op) {
    case OP_ADD:
      return a + b;
    case OP_SUB:
      return a - b;
    case OP_AND:
      return a & b;
    case OP_OR:
      return a | b;
    case OP_XOR:
      return a ^ b;
    case OP_NAND:
      return ~(a & b);
    case OP_SET:
      return b;
    case OP_GET:
      return a;
  }
  /* Reached only with a value outside the enum, as each enumerator returns above. */
  return a;
}

/* How far up the aligned word that holds them the 1, 2 or 4 bytes at p sit. */
static inline unsigned shift_of(volatile void* p, unsigned size) {
  /* Position within the word, 0 to 3. The object must not cross a word boundary, which natural
     alignment guarantees. */
  unsigned offset = (uintptr_t)p & 3;
#ifdef __ARMEB__
  /* Big-endian: the lowest address holds the most significant byte. One byte at offset 1 gives (4
     - 1 - 1) * 8 = 16, two bytes at offset 2 give 0. */
  return (4 - offset - size) * 8;
#else
  (void)size;
  /* Little-endian: one byte at offset 1 sits 8 bits up, two bytes at offset 2 sit 16 bits up. */
  return offset * 8;
#endif
}

/* Read-modify-write of 1, 2 or 4 bytes: a compare-and-swap of the aligned word that holds
 * them. Returns the old value. */
static inline uint32_t rmw_word(volatile void* p, unsigned size, enum op op, uint32_t v) {
  /* The helper swaps whole aligned words only, so the address is rounded down to the word around
     p. */
  volatile uint32_t* w = (volatile uint32_t*)((uintptr_t)p & ~(uintptr_t)3);
  unsigned shift = shift_of(p, size);
  /* Size 4 is a separate case because shifting a 32-bit value by 32 is undefined. Two bytes at
     shift 16 give 0xffff << 16 = 0xffff0000. */
  uint32_t mask = size == 4 ? 0xffffffffu : ((1u << (size * 8)) - 1) << shift;
  for (;;) {
    uint32_t cur = *w;
    uint32_t old = (cur & mask) >> shift;
    /* The mask drops what overflowed the object, so a carry never reaches its neighbours: adding 1
       to a byte 0xff at shift 8 gives 0x10000, and masking with 0xff00 leaves 0. */
    uint32_t new = ((uint32_t)apply(op, old, v) << shift) & mask;
    /* The neighbouring bytes are put back as they were read. The helper compares the whole word,
       so a write to a neighbour since the read also makes it fail, and the loop starts again from
       a fresh word instead of undoing that write. */
    if (kuser_cmpxchg(cur, (cur & ~mask) | new, w) == 0) return old;
  }
}

/* Compare-and-swap of 1, 2 or 4 bytes; returns the value found (== expected on success). */
static inline uint32_t cas_word(volatile void* p, unsigned size, uint32_t expected,
                                uint32_t desired) {
  /* Same word, shift and mask as in rmw_word. expected arrives zero-extended from the operand
     type, so it can be compared directly with the extracted old value. */
  volatile uint32_t* w = (volatile uint32_t*)((uintptr_t)p & ~(uintptr_t)3);
  unsigned shift = shift_of(p, size);
  uint32_t mask = size == 4 ? 0xffffffffu : ((1u << (size * 8)) - 1) << shift;
  for (;;) {
    uint32_t cur = *w;
    uint32_t old = (cur & mask) >> shift;
    /* A real mismatch ends the loop without writing. A failed helper call below does not prove
       one, since only a neighbour may have changed, so it goes round and looks at the object
       again. */
    if (old != expected) return old;
    if (kuser_cmpxchg(cur, (cur & ~mask) | ((desired << shift) & mask), w) == 0) return old;
  }
}

/* 8 bytes: two loads may tear, the compare-and-swap tells. */
static inline uint64_t rmw_8(volatile void* p, enum op op, uint64_t v) {
  /* The kernel helper needs p aligned to 8 bytes. */
  volatile uint64_t* d = p;
  for (;;) {
    uint64_t old = *d;
    uint64_t new = apply(op, old, v);
    /* If the two halves of old come from different writes, the comparison fails and the loop reads
       again; success proves that old was in memory as a whole. With OP_GET the same value is
       written back, so even a load needs writable memory. */
    if (kuser_cmpxchg64(&old, &new, d) == 0) return old;
  }
}

/* Compare-and-swap of 8 bytes; returns the value found, equal to expected on success. */
static inline uint64_t cas_8(volatile void* p, uint64_t expected, uint64_t desired) {
  volatile uint64_t* d = p;
  for (;;) {
    /* Reads through rmw_8 and not with a plain load: a torn value would differ from expected and
       be returned as found although memory never held it. */
    uint64_t old = rmw_8(p, OP_GET, 0);
    if (old != expected) return old;
    /* Failure means the value changed after the read above, so it is read and compared again. */
    if (kuser_cmpxchg64(&old, &desired, d) == 0) return old;
  }
}

/* The exported names are given as assembler labels: several are clang built-ins, which C cannot
 * define under their own names. */
#define SMALL(n, T)                                                                              \
  static inline T rmw##n(volatile void* p, enum op op, T v) { return (T)rmw_word(p, n, op, v); } \
  static inline T cas##n(volatile void* p, T e, T d) { return (T)cas_word(p, n, e, d); }         \
  T load##n(const volatile void* p, int m) __asm__("__atomic_load_" #n);                         \
  T load##n(const volatile void* p, int m) {                                                     \
    (void)m;                                                                                     \
    kuser_barrier();                                                                             \
    T v = *(const volatile T*)p;                                                                 \
    kuser_barrier();                                                                             \
    return v;                                                                                    \
  }                                                                                              \
  void store##n(volatile void* p, T v, int m) __asm__("__atomic_store_" #n);                     \
  void store##n(volatile void* p, T v, int m) {                                                  \
    (void)m;                                                                                     \
    kuser_barrier();                                                                             \
    *(volatile T*)p = v;                                                                         \
    kuser_barrier();                                                                             \
  }                                                                                              \
  void release##n(volatile void* p) __asm__("__sync_lock_release_" #n);                          \
  void release##n(volatile void* p) { store##n(p, 0, 0); }                                       \
  COMMON(n, T)

/* Operations built alike for all four sizes from rmw##n and cas##n, which must exist before the
   macro is expanded. The memory orders m, s and f are ignored because the helpers already give a
   full barrier. compare_exchange stores the value found into *e only on failure, so a caller's
   retry loop can go on from it without another load. */
#define COMMON(n, T)                                                                        \
  T exchange##n(volatile void* p, T v, int m) __asm__("__atomic_exchange_" #n);             \
  T exchange##n(volatile void* p, T v, int m) { return (void)m, rmw##n(p, OP_SET, v); }     \
  T test_and_set##n(volatile void* p, T v) __asm__("__sync_lock_test_and_set_" #n);         \
  T test_and_set##n(volatile void* p, T v) { return rmw##n(p, OP_SET, v); }                 \
  bool compare_exchange##n(volatile void* p, void* e, T d, int s,                           \
                           int f) __asm__("__atomic_compare_exchange_" #n);                 \
  bool compare_exchange##n(volatile void* p, void* e, T d, int s, int f) {                  \
    (void)s, (void)f;                                                                       \
    T want = *(T*)e, found = cas##n(p, want, d);                                            \
    if (found == want) return true;                                                         \
    *(T*)e = found;                                                                         \
    return false;                                                                           \
  }                                                                                         \
  T val_cas##n(volatile void* p, T e, T d) __asm__("__sync_val_compare_and_swap_" #n);      \
  T val_cas##n(volatile void* p, T e, T d) { return cas##n(p, e, d); }                      \
  bool bool_cas##n(volatile void* p, T e, T d) __asm__("__sync_bool_compare_and_swap_" #n); \
  bool bool_cas##n(volatile void* p, T e, T d) { return cas##n(p, e, d) == e; }             \
  OP(n, T, add, OP_ADD)                                                                     \
  OP(n, T, sub, OP_SUB)                                                                     \
  OP(n, T, and, OP_AND)                                                                     \
  OP(n, T, or, OP_OR)                                                                       \
  OP(n, T, xor, OP_XOR)                                                                     \
  OP(n, T, nand, OP_NAND)

/* Four functions for each operation: the __atomic and __sync forms, each returning the old or the
   new value. The new value is not read back, since another thread may have changed it by then, but
   computed again from the old one. For a byte, 0xf0 nand 0x3c is ~0x30, which the cast to T cuts
   to 0xcf, the same byte rmw_word stored. */
#define OP(n, T, name, code)                                                                 \
  T fetch_##name##n(volatile void* p, T v, int m) __asm__("__atomic_fetch_" #name "_" #n);   \
  T fetch_##name##n(volatile void* p, T v, int m) { return (void)m, rmw##n(p, code, v); }    \
  T name##_fetch##n(volatile void* p, T v, int m) __asm__("__atomic_" #name "_fetch_" #n);   \
  T name##_fetch##n(volatile void* p, T v, int m) {                                          \
    return (void)m, (T)apply(code, rmw##n(p, code, v), v);                                   \
  }                                                                                          \
  T sync_fetch_##name##n(volatile void* p, T v) __asm__("__sync_fetch_and_" #name "_" #n);   \
  T sync_fetch_##name##n(volatile void* p, T v) { return rmw##n(p, code, v); }               \
  T sync_##name##_fetch##n(volatile void* p, T v) __asm__("__sync_" #name "_and_fetch_" #n); \
  T sync_##name##_fetch##n(volatile void* p, T v) { return (T)apply(code, rmw##n(p, code, v), v); }

/* Up to 4 bytes an aligned plain load or store is a single access, so SMALL only puts barriers
   around it. Eight bytes could tear that way, so that size gets its own load, store and release
   below and shares just COMMON. */
SMALL(1, uint8_t)
SMALL(2, uint16_t)
SMALL(4, uint32_t)

static inline uint64_t rmw8(volatile void* p, enum op op, uint64_t v) { return rmw_8(p, op, v); }
/* COMMON pastes the size onto rmw and cas, so the 8-byte functions need these names without an
   underscore. */
static inline uint64_t cas8(volatile void* p, uint64_t e, uint64_t d) { return cas_8(p, e, d); }
uint64_t load8(const volatile void* p, int m) __asm__("__atomic_load_8");
uint64_t load8(const volatile void* p, int m) {
  /* The cast drops const because the compare-and-swap writes the value back. */
  return (void)m, rmw_8((volatile void*)p, OP_GET, 0);
}
void store8(volatile void* p, uint64_t v, int m) __asm__("__atomic_store_8");
/* An exchange whose old value is dropped: two separate word stores could be seen half done. */
void store8(volatile void* p, uint64_t v, int m) { (void)m, rmw_8(p, OP_SET, v); }
void release8(volatile void* p) __asm__("__sync_lock_release_8");
void release8(volatile void* p) { rmw_8(p, OP_SET, 0); }
COMMON(8, uint64_t)

void sync_synchronize(void) __asm__("__sync_synchronize");
void sync_synchronize(void) { kuser_barrier(); }

/* Every size above is handled without a lock the program could be preempted holding. */
bool is_lock_free(unsigned long size, const volatile void* p) __asm__("__atomic_is_lock_free");
bool is_lock_free(unsigned long size, const volatile void* p) {
  (void)p;
  /* The address plays no part in the answer. */
  return size == 1 || size == 2 || size == 4 || size == 8;
}

/* The calls for objects of any size (clang's generic forms, OpenSSL uses them): aligned objects
 * of 1, 2, 4 or 8 bytes go through the operations above, so that both forms agree on one
 * object; others are copied under one lock. */
static volatile uint32_t copy_lock;
/* copy_lock is 0 when free and 1 when held. The helper's full barrier keeps the copying that
   follows from moving ahead of taking the lock. It is not recursive: a thread that takes it twice
   waits for itself. */
static void lock(void) {
  while (kuser_cmpxchg(0, 1, &copy_lock) != 0) {
    /* Gives up the CPU while waiting, because on a single core the holder cannot finish until it
       runs. The call is made directly, with the number in r7 and the result in r0, so no C library
       is needed. */
    register long nr __asm__("r7") = 158; /* sched_yield */
    register long r0 __asm__("r0");
    __asm__ volatile("svc 0" : "=r"(r0) : "r"(nr) : "memory");
  }
}
/* The first barrier makes the copied bytes visible before the lock reads as free. A plain store is
   enough to release it, since waiters write the word only when they find 0. */
static void unlock(void) {
  kuser_barrier();
  copy_lock = 0;
  kuser_barrier();
}
/* Goes byte by byte because these objects may have any size and alignment. n == 0 copies nothing. */
static void copy(volatile void* to, const volatile void* from, unsigned long n) {
  for (unsigned long i = 0; i < n; ++i)
    ((volatile unsigned char*)to)[i] = ((const volatile unsigned char*)from)[i];
}
/* For a power of two, n - 1 masks the address bits that must be zero: 8 bytes at an address ending
   in 4 give 4 & 7 = 4 and take the lock, as does a 3-byte object at any address. */
static int sized(unsigned long n, const volatile void* p) {
  return (n == 1 || n == 2 || n == 4 || n == 8) && ((uintptr_t)p & (n - 1)) == 0;
}

void generic_load(unsigned long n, const volatile void* p, void* ret,
                  int m) __asm__("__atomic_load");
/* The choice between the sized operation and the lock depends only on n and p, so every generic
   call for one object of one size takes the same path. */
void generic_load(unsigned long n, const volatile void* p, void* ret, int m) {
  if (sized(n, p)) {
    switch (n) {
      case 1:
        *(uint8_t*)ret = load1(p, m);
        return;
      case 2:
        *(uint16_t*)ret = load2(p, m);
        return;
      case 4:
        *(uint32_t*)ret = load4(p, m);
        return;
      /* Only 8 is left, as sized let through no other value. */
      default:
        *(uint64_t*)ret = load8(p, m);
        return;
    }
  }
  lock();
  copy(ret, p, n);
  unlock();
}

void generic_store(unsigned long n, volatile void* p, void* val, int m) __asm__("__atomic_store");
void generic_store(unsigned long n, volatile void* p, void* val, int m) {
  if (sized(n, p)) {
    switch (n) {
      case 1:
        store1(p, *(uint8_t*)val, m);
        return;
      case 2:
        store2(p, *(uint16_t*)val, m);
        return;
      case 4:
        store4(p, *(uint32_t*)val, m);
        return;
      default:
        store8(p, *(uint64_t*)val, m);
        return;
    }
  }
  /* Loads take the same lock, so they see the old bytes or the new ones, not a mixture. */
  lock();
  copy(p, val, n);
  unlock();
}

void generic_exchange(unsigned long n, volatile void* p, void* val, void* ret,
                      int m) __asm__("__atomic_exchange");
void generic_exchange(unsigned long n, volatile void* p, void* val, void* ret, int m) {
  if (sized(n, p)) {
    switch (n) {
      case 1:
        *(uint8_t*)ret = exchange1(p, *(uint8_t*)val, m);
        return;
      case 2:
        *(uint16_t*)ret = exchange2(p, *(uint16_t*)val, m);
        return;
      case 4:
        *(uint32_t*)ret = exchange4(p, *(uint32_t*)val, m);
        return;
      default:
        *(uint64_t*)ret = exchange8(p, *(uint64_t*)val, m);
        return;
    }
  }
  lock();
  /* The old bytes must be saved before the next copy overwrites them, and both copies stay under
     one lock so that no other generic call comes between. */
  copy(ret, p, n);
  copy(p, val, n);
  unlock();
}

bool generic_compare_exchange(unsigned long n, volatile void* p, void* expected, void* desired,
                              int s, int f) __asm__("__atomic_compare_exchange");
bool generic_compare_exchange(unsigned long n, volatile void* p, void* expected, void* desired,
                              int s, int f) {
  if (sized(n, p)) {
    switch (n) {
      case 1:
        return compare_exchange1(p, expected, *(uint8_t*)desired, s, f);
      case 2:
        return compare_exchange2(p, expected, *(uint16_t*)desired, s, f);
      case 4:
        return compare_exchange4(p, expected, *(uint32_t*)desired, s, f);
      /* The sized functions update *expected themselves on failure. */
      default:
        return compare_exchange8(p, expected, *(uint64_t*)desired, s, f);
    }
  }
  lock();
  bool same = true;
  /* Compares representation, not value, so padding bytes count too. It stops at the first
     difference; n == 0 counts as equal. */
  for (unsigned long i = 0; i < n && same; ++i)
    same = ((const volatile unsigned char*)p)[i] == ((unsigned char*)expected)[i];
  /* Either branch runs with the lock still held, so the swap acts on the bytes just compared, and
     on failure expected receives one consistent value to retry with. */
  if (same)
    copy(p, desired, n);
  else
    copy(expected, p, n);
  unlock();
  return same;
}
