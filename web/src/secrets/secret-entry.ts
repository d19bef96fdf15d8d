// Entries of the saved-messages room's stored secrets: a label, fields and a note sent as one message.
// A hidden field's value travels sealed under a code the user picks (AES-GCM with a PBKDF2 key), so the
// room's history, its previews and the search never hold it in the clear; the code itself is kept
// nowhere.

const MARK = 'org.zorv.brelk.secret';
const ROUNDS = 310_000;

export interface Sealed {
  salt: string;
  iv: string;
  data: string;
}

/** A field shows `value`, or hides it as `sealed`. */
export interface SecretField {
  name: string;
  value?: string;
  sealed?: Sealed;
}

export interface SecretEntry {
  label: string;
  fields: SecretField[];
  note: string;
}

const isText = (v: unknown): v is string => typeof v === 'string';

function sealedOf(v: unknown): Sealed | null {
  if (!v || typeof v !== 'object') return null;
  const { salt, iv, data } = v as Record<string, unknown>;
  return isText(salt) && isText(iv) && isText(data) ? { salt, iv, data } : null;
}

function fieldOf(v: unknown): SecretField | null {
  if (!v || typeof v !== 'object') return null;
  const { name, value, sealed } = v as Record<string, unknown>;
  if (!isText(name)) return null;
  if (sealed !== undefined) {
    const hidden = sealedOf(sealed);
    return hidden ? { name, sealed: hidden } : null;
  }
  return isText(value) ? { name, value } : null;
}

/** The entry a message text holds, or null for any other text. */
export function parseSecretEntry(text: string): SecretEntry | null {
  if (!text.startsWith('{')) return null;
  let v: unknown;
  try {
    v = JSON.parse(text);
  } catch {
    return null;
  }
  if (!v || typeof v !== 'object' || (v as Record<string, unknown>)[MARK] !== 1) return null;
  const { label, fields, note } = v as Record<string, unknown>;
  if (!isText(label) || !Array.isArray(fields) || (note !== undefined && !isText(note))) return null;
  const read = fields.map(fieldOf);
  if (read.some((f) => f === null)) return null;
  return { label, fields: read as SecretField[], note: note ?? '' };
}

/** The message text of an entry. */
export function secretEntryText(entry: SecretEntry): string {
  return JSON.stringify({ [MARK]: 1, label: entry.label, fields: entry.fields, note: entry.note });
}

/** "🔐", a space, and the label, the visible fields and the note joined by " · "; null for other texts. */
export function secretEntrySummary(text: string): string | null {
  const entry = parseSecretEntry(text);
  if (!entry) return null;
  const visible = entry.fields
    .filter((f) => f.sealed === undefined && f.value)
    .map((f) => (f.name ? `${f.name}: ${f.value}` : (f.value as string)));
  return '🔐 ' + [entry.label, ...visible, entry.note].filter((part) => part !== '').join(' · ');
}

export const hasHiddenFields = (entry: SecretEntry): boolean => entry.fields.some((f) => f.sealed !== undefined);

const toBase64 = (bytes: Uint8Array): string => btoa(String.fromCharCode(...bytes));
const fromBase64 = (text: string): Uint8Array<ArrayBuffer> => Uint8Array.from(atob(text), (c) => c.charCodeAt(0));

async function keyOf(code: string, salt: Uint8Array<ArrayBuffer>, use: KeyUsage): Promise<CryptoKey> {
  const base = await crypto.subtle.importKey('raw', new TextEncoder().encode(code), 'PBKDF2', false, ['deriveKey']);
  return crypto.subtle.deriveKey(
    { name: 'PBKDF2', hash: 'SHA-256', salt, iterations: ROUNDS },
    base,
    { name: 'AES-GCM', length: 256 },
    false,
    [use],
  );
}

/** Seals a value under the code, with a salt and nonce of its own. */
export async function sealValue(value: string, code: string): Promise<Sealed> {
  const salt = crypto.getRandomValues(new Uint8Array(16));
  const iv = crypto.getRandomValues(new Uint8Array(12));
  const key = await keyOf(code, salt, 'encrypt');
  const data = new Uint8Array(await crypto.subtle.encrypt({ name: 'AES-GCM', iv }, key, new TextEncoder().encode(value)));
  return { salt: toBase64(salt), iv: toBase64(iv), data: toBase64(data) };
}

/** The value a seal holds, or null when the code is not the one it was sealed with (or it is damaged). */
export async function openValue(sealed: Sealed, code: string): Promise<string | null> {
  try {
    const key = await keyOf(code, fromBase64(sealed.salt), 'decrypt');
    const plain = await crypto.subtle.decrypt({ name: 'AES-GCM', iv: fromBase64(sealed.iv) }, key, fromBase64(sealed.data));
    return new TextDecoder('utf-8', { fatal: true }).decode(plain);
  } catch {
    return null;
  }
}

/** Every hidden value of the entry opened with the code, by field index; null when the code is wrong. */
export async function openEntry(entry: SecretEntry, code: string): Promise<Map<number, string> | null> {
  const opened = new Map<number, string>();
  for (const [i, field] of entry.fields.entries()) {
    if (!field.sealed) continue;
    const value = await openValue(field.sealed, code);
    if (value === null) return null;
    opened.set(i, value);
  }
  return opened;
}

/** An entry as the user writes it, every value in the clear. */
export interface SecretDraft {
  label: string;
  fields: { name: string; value: string; hidden: boolean }[];
  note: string;
}

/** The draft's fields that say something, names and values trimmed of outer blanks. */
export function draftFields(draft: SecretDraft): SecretDraft['fields'] {
  return draft.fields
    .map((f) => ({ name: f.name.trim(), value: f.value.trim(), hidden: f.hidden }))
    .filter((f) => f.value !== '');
}

/** The entry of a draft, its hidden values sealed under the code (none needed without hidden values). */
export async function sealDraft(draft: SecretDraft, code: string | null): Promise<SecretEntry> {
  const fields: SecretField[] = [];
  for (const f of draftFields(draft)) {
    if (!f.hidden) fields.push({ name: f.name, value: f.value });
    else if (code === null) throw new Error('a hidden field needs a code');
    else fields.push({ name: f.name, sealed: await sealValue(f.value, code) });
  }
  return { label: draft.label.trim(), fields, note: draft.note.trim() };
}
