#pragma once
/* RNNoise 0.2 run from its WebAssembly build (turned into C by wasm2c). Each instance has its own linear
   memory and may be used by one thread at a time; different instances may run on different threads. */
#ifdef __cplusplus
extern "C" {
#endif

typedef struct brelk_rnnoise brelk_rnnoise;

enum { BRELK_RNNOISE_FRAME = 480 };

/* weights: 0 the small set, 1 the large set. Null when the module cannot give a state. */
brelk_rnnoise* brelk_rnnoise_new(int weights);
void brelk_rnnoise_delete(brelk_rnnoise* state);
/* 480 samples in the 16-bit range in, 480 out; returns the speech probability. */
float brelk_rnnoise_process(brelk_rnnoise* state, float* out, const float* in);

#ifdef __cplusplus
}
#endif
