// The library release BRELK_MATRIX_SDK names: the pinned package, or the alias of the current release
// (package.json). Loaded after the polyfills the current release needs on this machine's Node.
import "./promise_with_resolvers.mjs";

export const sdkPackage = process.env.BRELK_MATRIX_SDK ?? "matrix-js-sdk";
export const sdk = await import(sdkPackage);
const { logger } = await import(`${sdkPackage}/lib/logger.js`);
logger.setLevel("warn");
