/// <reference types="svelte" />
/// <reference types="vite/client" />

interface ImportMetaEnv {
  /** Address of the maker's web version, named in one splash tip. */
  readonly VITE_BRELK_WEB_URL?: string;
}
