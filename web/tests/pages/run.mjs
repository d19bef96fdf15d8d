// Builds the pages when needed and runs the page tests against them.
import { spawnSync } from 'node:child_process';
import { existsSync, readdirSync } from 'node:fs';
import { resolve } from 'node:path';

const web = resolve(import.meta.dirname, '../..');
const dist = process.env.BRELK_WEB_DIST ?? resolve(web, 'dist');
if (!process.env.BRELK_WEB_DIST || !existsSync(resolve(dist, 'index.html'))) {
  const build = spawnSync('npx', ['vite', 'build', '--logLevel', 'warn'], {
    cwd: web,
    stdio: 'inherit',
    env: { ...process.env, BRELK_WEB_OUT: dist },
  });
  if (build.status !== 0) process.exit(build.status ?? 1);
}
const suites = readdirSync(import.meta.dirname).filter((f) => f.endsWith('.test.mjs')).sort().map((f) => resolve(import.meta.dirname, f));
const run = spawnSync(process.execPath, ['--test', '--test-concurrency=1', ...suites], {
  cwd: web,
  stdio: 'inherit',
  env: { ...process.env, BRELK_WEB_DIST: dist },
});
process.exit(run.status ?? 1);
