/* The host side of the two RNNoise WebAssembly modules: their few imports and a small C interface. */
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "rnnoise_large.h"
#include "rnnoise_small.h"
#include "rnnoise_wasm.h"
#include "trap.h"
#include "wasm-rt.h"

/* Passed by the module to its imports. The memory belongs to the module instance and is filled in
   after instantiation. */
struct Z_a_instance_t {
  wasm_rt_memory_t* memory;
};
struct Z_env_instance_t {
  wasm_rt_memory_t* memory;
};
/* These imports need no state, but standard C does not allow a struct without members. */
struct Z_wasi_snapshot_preview1_instance_t {
  int unused;
};

/* Ends the whole process: the imports that call it must not return into the module. */
_Noreturn void brelk_wasm_trap(int code) {
  fprintf(stderr, "RNNoise WebAssembly trap %d\n", code);
  abort();
}

/* emscripten's heap growth: grows the linear memory to hold `requested` bytes; 1 on success. */
static u32 resize_heap(wasm_rt_memory_t* memory, u32 requested) {
  /* Rounds up to whole 64 KiB pages: 65536 bytes need 1, 65537 need 2. In 64 bits the addition
     cannot wrap for requests near 4 GiB. */
  u64 pages = ((u64)requested + 65535) / 65536;
  if (pages <= memory->pages) {
    return 1;
  }
  if (pages > memory->max_pages) {
    return 0;
  }
  /* The runtime returns the old page count, or -1 as a u32 when it could not grow. */
  return wasm_rt_grow_memory(memory, (u32)(pages - memory->pages)) == (u32)-1 ? 0 : 1;
}

u32 Z_aZ_a(struct Z_a_instance_t* env, u32 requested) {
  return resize_heap(env->memory, requested);
}

void Z_aZ_b(struct Z_a_instance_t* env, u32 dest, u32 src, u32 n) {
  /* The arguments are offsets into linear memory. Sums are taken in 64 bits, since 0xFFFFFFF0 +
     0x20 would wrap to 0x10 in 32 and pass the check. */
  u64 size = env->memory->size;
  if ((u64)dest + n > size || (u64)src + n > size) {
    brelk_wasm_trap(WASM_RT_TRAP_OOB);
  }
  memmove(env->memory->data + dest, env->memory->data + src, n);
}

void Z_envZ___assert_fail(struct Z_env_instance_t* env, u32 a, u32 b, u32 c, u32 d) {
  (void)env, (void)a, (void)b, (void)c, (void)d;
  brelk_wasm_trap(WASM_RT_TRAP_UNREACHABLE);
}

u32 Z_envZ_emscripten_resize_heap(struct Z_env_instance_t* env, u32 requested) {
  return resize_heap(env->memory, requested);
}

/* RNNoise writes nothing in normal use; anything it would print is dropped. */
u32 Z_wasi_snapshot_preview1Z_fd_write(struct Z_wasi_snapshot_preview1_instance_t* wasi, u32 fd, u32 iov, u32 n,
                                       u32 written) {
  (void)wasi, (void)fd, (void)iov, (void)n, (void)written;
  return 0;
}

static pthread_once_t modules_once = PTHREAD_ONCE_INIT;

/* The runtime's function-type registry is process-wide and not thread-safe: filled once. */
static void init_modules(void) {
  wasm_rt_init();
  Z_rnnoise_small_init_module();
  Z_rnnoise_large_init_module();
}

/* Only the instance chosen by `weights` is set up. `state`, `in` and `out` are offsets into its
   linear memory, not host pointers, and 0 means null. The instance keeps the address of its import
   struct, so this object must not be moved or copied. */
struct brelk_rnnoise {
  int weights;
  Z_rnnoise_small_instance_t small;
  Z_rnnoise_large_instance_t large;
  struct Z_a_instance_t small_env;
  struct Z_env_instance_t large_env;
  struct Z_wasi_snapshot_preview1_instance_t wasi;
  wasm_rt_memory_t* memory;
  u32 state;
  u32 in;
  u32 out;
};

brelk_rnnoise* brelk_rnnoise_new(int weights) {
  pthread_once(&modules_once, init_modules);
  brelk_rnnoise* s = calloc(1, sizeof *s);
  if (!s) {
    return NULL;
  }
  /* Set before anything can fail, because brelk_rnnoise_delete uses it to pick the instance to
     free. */
  s->weights = weights;
  u32 bytes = BRELK_RNNOISE_FRAME * sizeof(float);
  if (weights == 0) {
    Z_rnnoise_small_instantiate(&s->small, &s->small_env);
    s->memory = Z_rnnoise_smallZ_c(&s->small);
    /* Must come before the module's own code runs, as its heap growth and copy imports reach the
       memory through this pointer. */
    s->small_env.memory = s->memory;
    Z_rnnoise_smallZ_d(&s->small);
    s->state = Z_rnnoise_smallZ_h(&s->small, 0);
    s->in = Z_rnnoise_smallZ_e(&s->small, bytes);
    s->out = Z_rnnoise_smallZ_e(&s->small, bytes);
  } else {
    Z_rnnoise_large_instantiate(&s->large, &s->large_env, &s->wasi);
    s->memory = Z_rnnoise_largeZ_memory(&s->large);
    s->large_env.memory = s->memory;
    Z_rnnoise_largeZ___wasm_call_ctors(&s->large);
    /* A null model makes RNNoise use the weights built into the module. */
    s->state = Z_rnnoise_largeZ_rnnoise_create(&s->large, 0);
    s->in = Z_rnnoise_largeZ_malloc(&s->large, bytes);
    s->out = Z_rnnoise_largeZ_malloc(&s->large, bytes);
  }
  /* A failed allocation inside the module shows up as offset 0. */
  if (!s->state || !s->in || !s->out) {
    brelk_rnnoise_delete(s);
    return NULL;
  }
  return s;
}

void brelk_rnnoise_delete(brelk_rnnoise* s) {
  if (!s) {
    return;
  }
  /* Freeing the instance releases its linear memory, and with it the state and both buffers. */
  if (s->weights == 0) {
    Z_rnnoise_small_free(&s->small);
  } else {
    Z_rnnoise_large_free(&s->large);
  }
  free(s);
}

float brelk_rnnoise_process(brelk_rnnoise* s, float* out, const float* in) {
  u32 bytes = BRELK_RNNOISE_FRAME * sizeof(float);
  memcpy(s->memory->data + s->in, in, bytes);
  float p = s->weights == 0 ? Z_rnnoise_smallZ_j(&s->small, s->state, s->out, s->in)
                            : Z_rnnoise_largeZ_rnnoise_process_frame(&s->large, s->state, s->out, s->in);
  /* The address is taken again from `data`, since a heap growth during the call may have moved the
     memory. `out` may equal `in`, which was copied before the call. */
  memcpy(out, s->memory->data + s->out, bytes);
  return p;
}
