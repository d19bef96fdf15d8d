// What the bridge offers against what the page uses: every method of `backend` and `backendExtras`
// must have a caller in the page's own sources, unless a list below says who calls it instead; every
// command of the table must be named by a bridge method unless its list entry says who calls it; and
// every event the back end declares must have a page listener unless its entry says who listens.
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { describe, expect, it } from 'vitest';
import { flush, installFakeShell, resetTransport } from '../testing/fake-shell';
import { backend } from './backend';
import { backendExtras } from './extras';

/** Methods no page source calls, because something outside the page calls them. */
const calledOutsideThePage: Record<string, string> = {};

/** Commands no bridge method names, each with who calls it: `file` is a page source that must name it.
 *  An entry without one says which page view reaches the same thing another way; every bridge method it
 *  names there (`backend.…`, `extras.…`) must have a page caller. */
const commandsWithoutBridgeMethod: Record<string, { by: string; file?: string }> = {
  brelk_ui_ready: { by: 'the page, through the shell directly, once it is up', file: 'app/root.svelte.ts' },
  brelk_log_path: { by: 'the about page, through the shell directly', file: 'update/AboutPage.svelte' },
  brelk_update_check: { by: 'the update store, through the shell directly', file: 'update/update.svelte.ts' },
  brelk_update_install: { by: 'the update store, through the shell directly', file: 'update/update.svelte.ts' },
  brelk_usage: { by: "no page: it answers whoever invokes it, as the program's command test does" },
  brelk_user_lookup: { by: "no page: it answers whoever invokes it, as the program's command test does" },
  brelk_audio_status: {
    by: "the test lab's settings self-test, which reads the engine's status into its report after the voice test; the voice settings keep the status that extras.audioSettings, extras.micTest and extras.micMonitor answer",
  },
  brelk_devices: {
    by: "no page: the voice settings' device pickers list sound devices with extras.audioDevices and the screen picker lists screens and windows with backend.screenSources; it answers whoever invokes it, as the audio commands' test does",
  },
  brelk_dm: {
    by: "no page: every view's \"Message\" opens the conversation with backend.people.dmOpen; it answers whoever invokes it, as the people commands' test does",
  },
  brelk_autostart: {
    by: "no page: the system page's one start-with-the-system switch sends extras.startup, which sets the start and its hidden start together; it answers whoever invokes it, as the update commands' test does",
  },
  brelk_invites: {
    by: "no page: the invitation bar shows the same list from the snapshot's `invites`; it answers whoever invokes it, as the invite commands' test does",
  },
};

/** Events the page does not listen to, each with who does. */
const heardOutsideThePage: Record<string, string> = {
  'brelk://smoke': "the window smoke fixture's own page",
};

// ---- The matcher: which bridge methods a page source uses ----

/** A source's code with comments gone and each string literal replaced by `'#n'`, its text in `strings`. */
interface Code {
  text: string;
  strings: string[];
}

const REGEX_AFTER_CHAR = new Set([...'(,=:[!&|?{};+-*%<>~^']);
const REGEX_AFTER_WORD = new Set(['return', 'typeof', 'case', 'do', 'else', 'in', 'of', 'instanceof', 'new', 'delete', 'void', 'throw', 'yield', 'await']);

/** A `/` starts a regular expression where a value may begin, after an operator or keyword. */
function regexMayStart(code: string): boolean {
  const before = code.trimEnd();
  if (before === '') return true;
  const last = before[before.length - 1];
  if (REGEX_AFTER_CHAR.has(last)) return true;
  const word = /[\w$]+$/.exec(before);
  return word !== null && REGEX_AFTER_WORD.has(word[0]);
}

/** The end of the regular expression literal starting at `start`, or -1 when none ends on its line. */
function regexEnd(src: string, start: number): number {
  let inClass = false;
  for (let i = start + 1; i < src.length; i++) {
    const c = src[i];
    if (c === '\\') i++;
    else if (c === '\n') return -1;
    else if (c === '[') inClass = true;
    else if (c === ']') inClass = false;
    else if (c === '/' && !inClass) {
      let end = i + 1;
      while (/[a-z]/.test(src[end] ?? '')) end++;
      return end;
    }
  }
  return -1;
}

/** Lexes script from `from` into `out`; inside an expression (`{…}` of markup, `${…}` of a template)
 *  it stops after the brace that closes it. Answers where it stopped. */
function lexScript(src: string, from: number, out: Code, inExpression: boolean): number {
  let depth = 0;
  let i = from;
  while (i < src.length) {
    const c = src[i];
    const next = src[i + 1];
    if (c === '/' && next === '/') {
      const end = src.indexOf('\n', i);
      i = end < 0 ? src.length : end;
      out.text += ' ';
    } else if (c === '/' && next === '*') {
      const end = src.indexOf('*/', i + 2);
      i = end < 0 ? src.length : end + 2;
      out.text += ' ';
    } else if (c === "'" || c === '"') {
      let text = '';
      i++;
      while (i < src.length && src[i] !== c && src[i] !== '\n') {
        if (src[i] === '\\') i++;
        text += src[i] ?? '';
        i++;
      }
      i++;
      out.text += `'#${out.strings.push(text) - 1}'`;
    } else if (c === '`') {
      out.text += '`';
      i++;
      while (i < src.length && src[i] !== '`') {
        if (src[i] === '\\') i += 2;
        else if (src[i] === '$' && src[i + 1] === '{') {
          out.text += ' ';
          i = lexScript(src, i + 2, out, true);
          out.text += ' ';
        } else i++;
      }
      i++;
      out.text += '`';
    } else if (c === '/' && regexMayStart(out.text) && regexEnd(src, i) > 0) {
      i = regexEnd(src, i);
      out.text += ' /r/ ';
    } else {
      if (inExpression && c === '{') depth++;
      if (inExpression && c === '}') {
        if (depth === 0) return i + 1;
        depth--;
      }
      out.text += c;
      i++;
    }
  }
  return i;
}

/** The code of a page source: all of a script module; of a component, its scripts and the expressions
 *  of its markup (`{…}`), never its text, attribute texts, comments or styles. */
function codeOf(source: string, component: boolean): Code {
  const out: Code = { text: '', strings: [] };
  if (!component) {
    lexScript(source, 0, out, false);
    return out;
  }
  let i = 0;
  while (i < source.length) {
    if (source.startsWith('<!--', i)) {
      const end = source.indexOf('-->', i);
      i = end < 0 ? source.length : end + 3;
    } else if (/^<script\b/.test(source.slice(i, i + 8))) {
      const open = source.indexOf('>', i) + 1;
      const close = source.indexOf('</script>', open);
      const end = close < 0 ? source.length : close;
      lexScript(source.slice(open, end), 0, out, false);
      out.text += '\n';
      i = end + '</script>'.length;
    } else if (/^<style\b/.test(source.slice(i, i + 7))) {
      const close = source.indexOf('</style>', i);
      i = close < 0 ? source.length : close + '</style>'.length;
    } else if (source[i] === '{') {
      out.text += '\n';
      // A block's closing tag ({/if}) holds no expression.
      i = source[i + 1] === '/' ? source.indexOf('}', i) + 1 || source.length : lexScript(source, i + 1, out, true);
      out.text += '\n';
    } else i++;
  }
  return out;
}

/** The bridge modules and the path prefix of what their object offers. */
const BRIDGE_OBJECTS = [
  { module: /(^|\/)bridge\/backend(\.ts)?$/, name: 'backend', prefix: '' },
  { module: /(^|\/)bridge\/extras(\.ts)?$/, name: 'backendExtras', prefix: 'extras.' },
];

const escaped = (name: string) => name.replace(/\$/g, '\\$');

/** The bridge paths a source's code uses: members read off an imported bridge object (under any name it
 *  is imported as), or off a group of it, and names destructured from either. `groups` are the paths of
 *  the bridge's groups of methods ("people", "msgs"). */
function bridgeUses(code: Code, groups: ReadonlySet<string>): Set<string> {
  let pending: Array<[string, string]> = [];
  for (const m of code.text.matchAll(/\bimport\s+(type\s+)?\{([^}]*)\}\s*from\s*'#(\d+)'/g)) {
    if (m[1]) continue;
    const module = code.strings[Number(m[3])];
    for (const bridge of BRIDGE_OBJECTS.filter((b) => b.module.test(module))) {
      for (const specifier of m[2].split(',')) {
        const [name, alias] = specifier.trim().split(/\s+as\s+/);
        if (name === bridge.name) pending.push([alias ?? name, bridge.prefix]);
      }
    }
  }
  const used = new Set<string>();
  const seen = new Set<string>();
  while (pending.length > 0) {
    const next: Array<[string, string]> = [];
    for (const [local, prefix] of pending) {
      if (seen.has(local + ' ' + prefix)) continue;
      seen.add(local + ' ' + prefix);
      const name = escaped(local);
      const member = new RegExp(`(?<![\\w$.])${name}\\s*\\??\\.\\s*([\\w$]+)(?:\\s*\\??\\.\\s*([\\w$]+))?`, 'g');
      for (const m of code.text.matchAll(member)) {
        used.add(prefix + m[1]);
        if (groups.has(prefix + m[1]) && m[2]) used.add(`${prefix}${m[1]}.${m[2]}`);
      }
      const destructured = new RegExp(`\\{([^{}]*)\\}\\s*=\\s*${name}(?![\\w$])(?:\\s*\\??\\.\\s*([\\w$]+))?`, 'g');
      for (const m of code.text.matchAll(destructured)) {
        const base = m[2] ? `${prefix}${m[2]}.` : prefix;
        if (m[2]) used.add(prefix + m[2]);
        for (const part of m[1].split(',')) {
          const binding = /^\s*([\w$]+)\s*(?::\s*([\w$]+))?/.exec(part);
          if (!binding) continue;
          used.add(base + binding[1]);
          if (groups.has(base + binding[1])) next.push([binding[2] ?? binding[1], `${base}${binding[1]}.`]);
        }
      }
    }
    pending = next;
  }
  return used;
}

// ---- The page and the bridge ----

/** Every method of the bridge objects by its path, as the command table test names them. */
function methodPaths(owner: Record<string, unknown>, prefix: string): string[] {
  return Object.entries(owner).flatMap(([name, value]) => {
    if (typeof value === 'function') return [prefix + name];
    if (value && typeof value === 'object') return methodPaths(value as Record<string, unknown>, `${prefix}${name}.`);
    return [];
  });
}

const src = resolve(import.meta.dirname, '..');
const paths = [...methodPaths(backend, ''), ...methodPaths(backendExtras, 'extras.')];
const groups = new Set(
  Object.entries(backend)
    .filter(([, value]) => value && typeof value === 'object')
    .map(([name]) => name),
);

/** The page's own sources: not its tests, not the bridge itself, not the test doubles. */
function pageSources(dir = src): string[] {
  return readdirSync(dir).flatMap((name) => {
    const path = join(dir, name);
    if (statSync(path).isDirectory()) return path === join(src, 'bridge') || path === join(src, 'testing') ? [] : pageSources(path);
    return /\.(ts|svelte)$/.test(name) && !/\.test\.ts$/.test(name) ? [path] : [];
  });
}

const sources = pageSources();
const pageUses = new Set(
  sources.flatMap((path) => [...bridgeUses(codeOf(readFileSync(path, 'utf8'), path.endsWith('.svelte')), groups)]),
);
const uncalled = paths.filter((path) => !pageUses.has(path));
const declared = { calledOutsideThePage };

describe('bridge methods against their page callers', () => {
  it('reads the page', () => {
    expect(sources.length).toBeGreaterThan(100);
    expect(pageUses.has('people.ban')).toBe(true);
    expect(pageUses.has('extras.hotkeys')).toBe(true);
  });

  it('every bridge method has a page caller or a declared one', () => {
    const listed = new Set(Object.values(declared).flatMap((list) => Object.keys(list)));
    expect(uncalled.filter((path) => !listed.has(path))).toEqual([]);
  });

  it('a declared method that the page calls leaves its list', () => {
    for (const [list, entries] of Object.entries(declared)) {
      expect(Object.keys(entries).filter((path) => pageUses.has(path)), list).toEqual([]);
    }
  });

  it('every declared entry names an existing method, once, with its reason', () => {
    const all = Object.values(declared).flatMap((list) => Object.entries(list));
    expect(all.filter(([path]) => !paths.includes(path)).map(([path]) => path)).toEqual([]);
    expect(all.filter(([, reason]) => reason.trim() === '').map(([path]) => path)).toEqual([]);
    expect(new Set(all.map(([path]) => path)).size).toBe(all.length);
  });
});

describe('commands against the bridge', () => {
  const table = (JSON.parse(readFileSync(join(src, 'bridge/commands.json'), 'utf8')) as Array<{ name: string }>).map((c) => c.name);
  const bridgeFiles = readdirSync(join(src, 'bridge')).filter((name) => name.endsWith('.ts') && !name.endsWith('.test.ts') && name !== 'records.ts');
  const namedByBridge = new Set(
    bridgeFiles.flatMap((name) => codeOf(readFileSync(join(src, 'bridge', name), 'utf8'), false).strings.filter((s) => /^brelk_[a-z0-9_]+$/.test(s))),
  );

  it('every command is named by a bridge method or says who calls it', () => {
    expect(table.filter((name) => !namedByBridge.has(name) && !(name in commandsWithoutBridgeMethod))).toEqual([]);
  });

  it('every listed command is a command no bridge method names, and its page caller names it', () => {
    const entries = Object.entries(commandsWithoutBridgeMethod);
    expect(entries.filter(([name]) => !table.includes(name) || namedByBridge.has(name)).map(([name]) => name)).toEqual([]);
    const unnamed = entries.filter(([name, { file }]) => file && !codeOf(readFileSync(join(src, file), 'utf8'), file.endsWith('.svelte')).strings.includes(name));
    expect(unnamed.map(([name, { file }]) => `${file}: ${name}`)).toEqual([]);
  });

  it('every listed command says who calls it, and the bridge methods it names instead have page callers', () => {
    const entries = Object.entries(commandsWithoutBridgeMethod);
    expect(entries.filter(([, { by }]) => by.trim() === '').map(([name]) => name)).toEqual([]);
    const named = entries.flatMap(([, { by }]) =>
      [...by.matchAll(/\b(backend|extras)\.([\w.]*\w)/g)].map((m) => (m[1] === 'extras' ? `extras.${m[2]}` : m[2])),
    );
    expect(named.length).toBeGreaterThan(0);
    expect(named.filter((path) => !paths.includes(path) || !pageUses.has(path))).toEqual([]);
  });
});

describe('events against their page listeners', () => {
  const records = readFileSync(join(src, 'bridge/records.ts'), 'utf8');
  const block = /export interface Events \{([^}]*)\}/.exec(records)?.[1] ?? '';
  const events = [...block.matchAll(/^\s*'(brelk:\/\/[a-z0-9-]+)':/gm)].map((m) => m[1]);
  /** Events a page source listens to itself, through the bridge's events module. */
  const heardDirectly = new Set(
    sources.flatMap((path) => {
      const code = codeOf(readFileSync(path, 'utf8'), path.endsWith('.svelte'));
      return [...code.text.matchAll(/\b(?:listenTo|onEvent)\s*\(\s*'#(\d+)'/g)].map((m) => code.strings[Number(m[1])]);
    }),
  );
  const eventMethods = paths.filter((path) => /(^|\.)on[A-Z]\w*$/.test(path) && pageUses.has(path));

  /** Events the bridge's event methods that the page calls listen to, run on the fake shell. */
  async function heardThroughTheBridge(): Promise<Set<string>> {
    const shell = installFakeShell();
    try {
      for (const path of eventMethods) {
        const method = path.split('.').reduce<unknown>((owner, name) => (owner as Record<string, unknown>)[name], {
          extras: backendExtras,
          ...backend,
        }) as (handler: () => void) => unknown;
        await method(() => {});
      }
      await flush();
      return new Set([...shell.listeners.keys()].filter((event) => shell.count(event) > 0));
    } finally {
      resetTransport();
    }
  }

  it('reads the declared events', () => {
    expect(events).toContain('brelk://update');
    expect(events).toContain('brelk://notice');
    expect(eventMethods).toContain('onNotice');
  });

  it('every declared event has a page listener or says who listens', async () => {
    const heard = new Set([...heardDirectly, ...(await heardThroughTheBridge())]);
    expect(events.filter((event) => !heard.has(event) && !(event in heardOutsideThePage))).toEqual([]);
    expect(Object.keys(heardOutsideThePage).filter((event) => !events.includes(event) || heard.has(event))).toEqual([]);
  });

  it('every event a page source listens to is declared', () => {
    expect([...heardDirectly].filter((event) => !events.includes(event))).toEqual([]);
  });
});

describe('what the page reads of the back end', () => {
  const records = readFileSync(join(src, 'bridge/records.ts'), 'utf8');
  const declaredNames = new Set([...records.matchAll(/^export (?:interface|type) (\w+)/gm)].map((m) => m[1]));
  // The page's own names for declared records ("export type ChatMessage = MessageView;"), unless another
  // page source uses the same name for a type of its own.
  const pageTexts = sources.map((path) => readFileSync(path, 'utf8'));
  const ownTypes = new Set(pageTexts.flatMap((text) => [...text.matchAll(/\binterface (\w+)/g)].map((m) => m[1])));
  for (const text of pageTexts) {
    for (const m of text.matchAll(/\btype (\w+) = (\w+);/g)) {
      if (declaredNames.has(m[2]) && !ownTypes.has(m[1])) declaredNames.add(m[1]);
    }
  }
  // A cast of a value, not the type given to an empty start value (`null as AudioStatus | null`).
  const castTo = (code: string): string[] =>
    [...code.matchAll(/(?<!\bnull\s|\[\]\s|\{\}\s)\bas\s+(?:readonly\s+|Partial<|Array<|ReadonlyArray<)?(\w+)/g)]
      .map((m) => m[1])
      .filter((name) => declaredNames.has(name));

  it('reads the declared records', () => {
    expect(declaredNames).toContain('MessageView');
    expect(declaredNames).toContain('ChatMessage');
    expect(castTo('const m = r as ChatMessage; const d = x as Partial<DmView>[]; const n = y as Note;')).toEqual(['ChatMessage', 'DmView']);
    expect(castTo('const s = $state({ status: null as AudioStatus | null, list: [] as DmView[] });')).toEqual([]);
  });

  it('no page source casts a value to a record the back end declares: answers, payloads and the snapshot arrive typed', () => {
    const casts = sources.flatMap((path) =>
      castTo(codeOf(readFileSync(path, 'utf8'), path.endsWith('.svelte')).text).map((name) => `${path.slice(src.length + 1)}: ${name}`),
    );
    expect(casts).toEqual([]);
  });
});

describe('the caller matcher', () => {
  const imports = "import { backend } from '../bridge/backend';\nimport { backendExtras } from '../../bridge/extras';\n";
  const usesOf = (source: string, component = false) => [...bridgeUses(codeOf(source, component), groups)].sort();

  it.each([
    ['a call', `${imports}backend.leave(id);`, ['leave']],
    ['a call in a group', `${imports}void backend.people.spaceUpdate('!s', {});`, ['people', 'people.spaceUpdate']],
    ['a chained call over lines', `${imports}backend\n  .emails()\n  .then(() => {});`, ['emails']],
    ['a method passed as a value', `${imports}const load: typeof backend.image = backend.image;`, ['image']],
    ['an extras call is not its twin', `${imports}backendExtras.ptt(key);`, ['extras.ptt']],
    ['a longer name is not a shorter one', `${imports}backend.leaveVoice();`, ['leaveVoice']],
    ['an alias', "import { backend as api } from './bridge/backend.ts';\napi.dm(who);", ['dm']],
    ['a destructured group', `${imports}const { people } = backend;\npeople.spaceDelete(id);`, ['people', 'people.spaceDelete']],
    ['a destructured method', `${imports}const { emailAdd, emailRemove: drop } = backend;\ndrop(e);`, ['emailAdd', 'emailRemove']],
    ['a method destructured from a group', `${imports}const { channelRename } = backend.people;`, ['people', 'people.channelRename']],
    ['inside a template expression', `${imports}const t = \`\${await backend.netInfo()}\`;`, ['netInfo']],
    ['after a regular expression with quotes', `${imports}const r = /['"\`]/g; backend.devices();`, ['devices']],
    ['a division is not a regular expression', `${imports}const half = a / 2; backend.dm(x); const q = b / 3;`, ['dm']],
    ['a line comment', `${imports}// backend.leave(id);`, []],
    ['a block comment', `${imports}/* then backend.leave(id)\n and backend.people.voiceMod() */`, []],
    ['strings', `${imports}const a = 'backend.leave(id)', b = "backend.dm";`, []],
    ['template text', `${imports}const a = \`backend.leave \${x} backend.dm\`;`, []],
    ['a file that does not import the bridge', 'const backend = { leave() {} };\nbackend.leave();', []],
    ['a type-only import', "import type { backend } from '../bridge/backend';\nbackend.leave();", []],
    ['another object with a bridge name', `${imports}voice.dm; people.leave(x); foo.backend.leave();`, []],
  ] as const)('%s', (_name, source, expected) => {
    expect(usesOf(source)).toEqual([...expected].sort());
  });

  it.each([
    [
      'a handler in markup',
      `<script lang="ts">\n  ${imports}</script>\n<button onclick={() => backend.leave(id)}>Don't leave</button>`,
      ['leave'],
    ],
    ['an expression in an attribute text', `<script>${imports}</script>\n<img alt="x {backend.dm}" />`, ['dm']],
    ['block tags around a call', `<script>${imports}</script>\n{#if ok}{backend.devices()}{:else}x{/if}`, ['devices']],
    ['markup text and attribute texts', `<script>${imports}</script>\n<p title="backend.dm(x)">It's backend.leave(x)</p>`, []],
    ['a markup comment', `<script>${imports}</script>\n<!-- {backend.leave(x)} -->`, []],
    ['styles', `<script>${imports}</script>\n<style>.backend.leave { color: red; }</style>`, []],
  ] as const)('component: %s', (_name, source, expected) => {
    expect(usesOf(source, true)).toEqual([...expected].sort());
  });
});
