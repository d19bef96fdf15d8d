// Copies the Debian-packaged fonts into the build output; the font files are never
// committed. Missing packages fail the build, since the embedded pages need them.
import { copyFileSync, existsSync, mkdirSync } from 'node:fs';
import { join } from 'node:path';
import type { Plugin, ResolvedConfig } from 'vite';

export const FONT_FILES: ReadonlyArray<readonly [string, string]> = [
  ['/usr/share/fonts/opentype/inter/Inter-Regular.otf', 'Inter-Regular.otf'],
  ['/usr/share/fonts/opentype/inter/Inter-Medium.otf', 'Inter-Medium.otf'],
  ['/usr/share/fonts/opentype/inter/Inter-SemiBold.otf', 'Inter-SemiBold.otf'],
  ['/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf', 'NotoColorEmoji.ttf'],
];

export function brelkFonts(): Plugin {
  let config: ResolvedConfig;
  return {
    name: 'brelk-fonts',
    apply: 'build',
    configResolved(c) {
      config = c;
    },
    closeBundle() {
      const dir = join(config.build.outDir, 'assets', 'fonts');
      mkdirSync(dir, { recursive: true });
      for (const [from, to] of FONT_FILES) {
        if (!existsSync(from)) {
          throw new Error(`font ${from} is missing: install fonts-inter and fonts-noto-color-emoji`);
        }
        copyFileSync(from, join(dir, to));
      }
    },
  };
}
