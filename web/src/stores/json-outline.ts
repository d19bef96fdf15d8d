// Where the parts of a record's JSON text are, two levels deep, found without building any value: each
// key of the top object and, when its value is an object or a list, each of that value's members. Texts of
// the same record one update apart can then be compared part by part.

/** A member's place in the text: `key` is the raw text of its key with the quotes (null in a list). */
export interface Span {
  key: string | null;
  start: number;
  end: number;
}

/** A key of the top object, with its value's members when the value is an object or a list. */
export interface Part extends Span {
  key: string;
  members: Span[] | null;
  list: boolean;
}

const QUOTE = 0x22;
const BACKSLASH = 0x5c;
const COMMA = 0x2c;
const COLON = 0x3a;
const OPEN_OBJECT = 0x7b;
const CLOSE_OBJECT = 0x7d;
const OPEN_LIST = 0x5b;
const CLOSE_LIST = 0x5d;

const isSpace = (code: number) => code === 0x20 || code === 0x0a || code === 0x0d || code === 0x09;

// Past the text's end charCodeAt gives NaN, which also ends a scalar.
const endsScalar = (code: number) =>
  Number.isNaN(code) || isSpace(code) || code === COMMA || code === CLOSE_OBJECT || code === CLOSE_LIST;

class Malformed extends Error {}

class Scanner {
  at = 0;
  constructor(readonly text: string) {}

  code(): number {
    return this.text.charCodeAt(this.at);
  }

  skipSpace(): void {
    while (isSpace(this.code())) this.at++;
  }

  expect(code: number): void {
    this.skipSpace();
    if (this.code() !== code) throw new Malformed();
    this.at++;
  }

  /** Past the string that starts here; the string's content is left to JSON.parse. */
  skipString(): void {
    let from = this.at + 1;
    for (;;) {
      const quote = this.text.indexOf('"', from);
      if (quote < 0) throw new Malformed();
      let slashes = 0;
      while (this.text.charCodeAt(quote - 1 - slashes) === BACKSLASH) slashes++;
      from = quote + 1;
      if (slashes % 2 === 0) break;
    }
    this.at = from;
  }

  /** Past the value that starts here, nested or not. */
  skipValue(): void {
    const first = this.code();
    if (first === QUOTE) return this.skipString();
    if (first !== OPEN_OBJECT && first !== OPEN_LIST) {
      const from = this.at;
      for (let code = first; !endsScalar(code); ) {
        code = this.text.charCodeAt(++this.at);
      }
      if (this.at === from) throw new Malformed();
      return;
    }
    const closers: number[] = [];
    for (;;) {
      const code = this.code();
      if (code === QUOTE) {
        this.skipString();
        continue;
      }
      if (code === OPEN_OBJECT) closers.push(CLOSE_OBJECT);
      else if (code === OPEN_LIST) closers.push(CLOSE_LIST);
      else if (code === CLOSE_OBJECT || code === CLOSE_LIST) {
        if (closers.pop() !== code) throw new Malformed();
        if (closers.length === 0) {
          this.at++;
          return;
        }
      } else if (Number.isNaN(code)) throw new Malformed();
      this.at++;
    }
  }

  key(): string {
    this.skipSpace();
    if (this.code() !== QUOTE) throw new Malformed();
    const start = this.at;
    this.skipString();
    const key = this.text.slice(start, this.at);
    this.expect(COLON);
    this.skipSpace();
    return key;
  }

  /** The members of the object or list that starts here, each read by `member`; past its end. */
  each(close: number, member: () => void): void {
    this.at++;
    this.skipSpace();
    if (this.code() === close) {
      this.at++;
      return;
    }
    for (;;) {
      member();
      this.skipSpace();
      const code = this.code();
      this.at++;
      if (code === close) return;
      if (code !== COMMA) throw new Malformed();
    }
  }

  members(): Span[] | null {
    const first = this.code();
    if (first !== OPEN_OBJECT && first !== OPEN_LIST) {
      this.skipValue();
      return null;
    }
    const found: Span[] = [];
    const list = first === OPEN_LIST;
    this.each(list ? CLOSE_LIST : CLOSE_OBJECT, () => {
      const key = list ? (this.skipSpace(), null) : this.key();
      const start = this.at;
      this.skipValue();
      found.push({ key, start, end: this.at });
    });
    return found;
  }
}

/** The parts of the object that `text` holds; null when the text is not one JSON object. */
export function outline(text: string): Part[] | null {
  const scanner = new Scanner(text);
  try {
    scanner.skipSpace();
    if (scanner.code() !== OPEN_OBJECT) return null;
    const parts: Part[] = [];
    scanner.each(CLOSE_OBJECT, () => {
      const key = scanner.key();
      const start = scanner.at;
      const list = scanner.code() === OPEN_LIST;
      const members = scanner.members();
      parts.push({ key, start, end: scanner.at, members, list });
    });
    scanner.skipSpace();
    return scanner.at === text.length ? parts : null;
  } catch (err) {
    if (err instanceof Malformed) return null;
    throw err;
  }
}
