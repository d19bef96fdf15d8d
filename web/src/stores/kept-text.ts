// Reading a record's JSON text when the shell pushes the whole record again and again: a large account's
// record is megabytes of text, mostly unchanged from one push to the next. Parsed whole each time, it
// builds a copy of every object only for keepUnchanged to throw it away against the held one, and that
// garbage lives through several pushes before a full collection frees it. Here the parts whose text equals
// the last text's part are taken from the last value, and only the changed parts are parsed.
import { isEntry, keepUnchanged } from './keep-unchanged';
import { outline, type Part, type Span } from './json-outline';

type Entry = Record<string, unknown>;

// A top-level part as last read, with the text it was read from: a record may carry some keys only, so
// the parts of one key and another can come from different texts.
interface ReadPart {
  text: string;
  part: Part;
}

interface LastRead {
  parts: Map<string, ReadPart>;
  value: Entry;
}

const sameText = (before: string, was: Span, text: string, is: Span) =>
  was.end - was.start === is.end - is.start && before.slice(was.start, was.end) === text.slice(is.start, is.end);

const parseSpan = (text: string, span: Span): unknown => JSON.parse(text.slice(span.start, span.end));

// As JSON.parse does: "__proto__" is a key like any other, never the prototype.
function put(target: Entry, key: string, value: unknown): void {
  if (key === '__proto__') Object.defineProperty(target, key, { value, writable: true, enumerable: true, configurable: true });
  else target[key] = value;
}

// A value read from the last text is taken again only while the held record still has that very object
// there: the held record may have moved on in between (an older record dropped, a partial update).
const stillHeld = (container: unknown, key: string | number, held: unknown): boolean =>
  typeof container === 'object' && container !== null && Object.hasOwn(container, key) &&
  typeof held === 'object' && held !== null && (held as Entry)[key] === (container as Entry)[key];

function readMembers(last: ReadPart, previous: unknown, held: unknown, text: string, part: Part): unknown {
  const was = last.part;
  const members = part.members ?? [];
  const earlier = was.members ?? [];
  if (part.list) {
    if (!was.list || !Array.isArray(previous)) return parseSpan(text, part);
    return members.map((member, index) => {
      const before = earlier[index];
      const same = before !== undefined && stillHeld(previous, index, held) && sameText(last.text, before, text, member);
      return same ? previous[index] : parseSpan(text, member);
    });
  }
  if (was.list || !isEntry(previous)) return parseSpan(text, part);
  const byKey = new Map(earlier.map((member) => [member.key, member]));
  const value: Entry = {};
  for (const member of members) {
    const key = JSON.parse(member.key ?? '') as string;
    const before = byKey.get(member.key);
    const same = before !== undefined && stillHeld(previous, key, held) && sameText(last.text, before, text, member);
    put(value, key, same ? previous[key] : parseSpan(text, member));
  }
  return value;
}

function readPart(last: LastRead | null, held: unknown, text: string, part: Part, key: string): unknown {
  const was = last?.parts.get(part.key);
  if (!last || !was || !Object.hasOwn(last.value, key)) return parseSpan(text, part);
  const previous = last.value[key];
  const current = isEntry(held) ? held[key] : undefined;
  if (previous === current && sameText(was.text, was.part, text, part)) return previous;
  if (!part.members || !was.part.members) return parseSpan(text, part);
  return readMembers(was, previous, current, text, part);
}

/**
 * A reader of one stream of record texts: each read gives what JSON.parse gives (and throws what it
 * throws), with every part equal to the same part of `held()` being that very object (see keepUnchanged).
 * It keeps, for each top-level key, the text last read of it and its value to compare the next text with,
 * so that a record of some keys only leaves the others' to the next; a record read while nothing is held
 * (the first answer) is the one the page then holds.
 */
export function keptTextReader(held: () => unknown): (text: string) => unknown {
  let last: LastRead | null = null;
  return (text) => {
    const parts = outline(text);
    if (!parts) {
      last = null;
      return JSON.parse(text);
    }
    const holding = held();
    const value: Entry = {};
    const byKey = new Map(last?.parts);
    for (const part of parts) {
      const key = JSON.parse(part.key) as string;
      put(value, key, readPart(last, holding, text, part, key));
      byKey.set(part.key, { text, part });
    }
    // Held parts where equal, so that the last value shares the held record's objects instead of
    // keeping a copy of them.
    const kept = keepUnchanged(holding, value);
    const values: Entry = { ...last?.value };
    for (const key of Object.keys(kept)) put(values, key, kept[key]);
    last = { parts: byKey, value: values };
    return kept;
  };
}
