/// <reference types="vitest/config" />
import { svelte } from '@sveltejs/vite-plugin-svelte';
import { resolve } from 'node:path';
import { defineConfig } from 'vite';
import { brelkFonts } from './build/fonts';

// BRELK_WEB_OUT lets the CMake build put the pages under its binary folder.
const outDir = process.env.BRELK_WEB_OUT ?? resolve(__dirname, 'dist');

export default defineConfig({
  plugins: [svelte(), brelkFonts()],
  base: '/',
  build: {
    outDir,
    emptyOutDir: true,
    target: 'es2022',
    modulePreload: { polyfill: false },
    // Every picture stays a file of its own, as the embedded asset table lists them.
    assetsInlineLimit: 0,
    rollupOptions: {
      input: {
        main: resolve(__dirname, 'index.html'),
        splash: resolve(__dirname, 'splash.html'),
      },
      output: {
        manualChunks(id) {
          if (id.includes('/src/bridge/backend')) return 'backend';
          if (id.includes('/src/bridge/frame-pull')) return 'frame-pull';
          if (id.includes('/src/shell/')) return 'event';
          if (id.includes('node_modules/svelte/')) return 'index-client';
          return undefined;
        },
      },
    },
  },
  test: {
    include: ['src/**/*.test.ts', 'tests/support/**/*.test.mjs'],
    environment: 'node',
    // Tests that re-import modules compile them afresh, which is slow on a busy machine.
    testTimeout: 30_000,
  },
  resolve: process.env.VITEST ? { conditions: ['browser'] } : undefined,
});
