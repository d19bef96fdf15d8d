// Copies the Debian-packaged fonts into the build output; the font files are never
// committed. They go through a generated public folder, so the style sheet's
// "/assets/fonts/..." addresses resolve at build time. Missing packages fail the build.
import { copyFileSync, existsSync, mkdirSync, rmSync } from 'node:fs';
import { join, resolve } from 'node:path';
import type { Plugin } from 'vite';

export const FONT_FILES: ReadonlyArray<readonly [string, string]> = [
  ['/usr/share/fonts/opentype/inter/Inter-Regular.otf', 'Inter-Regular.otf'],
  ['/usr/share/fonts/opentype/inter/Inter-Medium.otf', 'Inter-Medium.otf'],
  ['/usr/share/fonts/opentype/inter/Inter-SemiBold.otf', 'Inter-SemiBold.otf'],
  ['/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf', 'NotoColorEmoji.ttf'],
];

export function brelkFonts(): Plugin {
  return {
    name: 'brelk-fonts',
    apply: 'build',
    config(config) {
      const root = resolve(config.root ?? process.cwd());
      const publicDir = join(root, 'node_modules', '.cache', 'brelk-public');
      const dir = join(publicDir, 'assets', 'fonts');
      rmSync(publicDir, { recursive: true, force: true });
      mkdirSync(dir, { recursive: true });
      for (const [from, to] of FONT_FILES) {
        if (!existsSync(from)) {
          throw new Error(`font ${from} is missing: install fonts-inter and fonts-noto-color-emoji`);
        }
        copyFileSync(from, join(dir, to));
      }
      return { publicDir };
    },
  };
}
