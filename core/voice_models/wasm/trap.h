#pragma once
/* Called by the WebAssembly runtime on a trap (out-of-bounds access, unreachable code). RNNoise never
   traps on valid frames, so a trap is a fault of the build: the process stops with the trap's code. */
#ifdef __cplusplus
extern "C" {
#endif
_Noreturn void brelk_wasm_trap(int code);
#ifdef __cplusplus
}
#endif
