// The inline preview of small text files: which files get one, how their bytes are read and how many
// lines show folded.
import { shownName } from './files';
import type { AttachmentFile } from './files';

export const PREVIEW_MAX_BYTES = 1_048_576;
export const PREVIEW_LINES = 14;
const TEXT_EXTENSIONS = ['txt', 'log', 'md', 'csv', 'tsv', 'srt', 'nfo'];
/** The extensions the code viewer highlights. */
export const CODE_EXTENSIONS = ['js', 'ts', 'json', 'py', 'c', 'h', 'cpp', 'hpp', 'cs', 'java', 'go', 'rs', 'rb', 'php', 'sh', 'css', 'html', 'xml', 'yaml', 'yml', 'toml', 'ini', 'sql', 'kt', 'swift', 'lua'];

export function hasTextPreview(file: AttachmentFile, pending: boolean): boolean {
  if (pending || file.kind !== 'file' || file.bytes <= 0 || file.bytes > PREVIEW_MAX_BYTES) return false;
  const ext = /\.([^.]+)$/.exec(shownName(file.name))?.[1]?.toLowerCase() ?? '';
  return TEXT_EXTENSIONS.includes(ext) || CODE_EXTENSIONS.includes(ext);
}

/** UTF-16 by its byte-order mark, else UTF-8, else windows-1251 when UTF-8 reads badly. */
export function decodeText(bytes: Uint8Array): string {
  if (bytes[0] === 0xff && bytes[1] === 0xfe) return new TextDecoder('utf-16le').decode(bytes.subarray(2));
  if (bytes[0] === 0xfe && bytes[1] === 0xff) return new TextDecoder('utf-16be').decode(bytes.subarray(2));
  const text = new TextDecoder('utf-8').decode(bytes);
  const bad = (text.match(/\uFFFD/g) ?? []).length;
  if (bad > 2 && bad >= text.length * 0.005) return new TextDecoder('windows-1251').decode(bytes);
  return text.startsWith('\uFEFF') ? text.slice(1) : text;
}

export interface TextView {
  shown: string;
  lines: number;
  folded: boolean;
}

export function textView(text: string, expanded: boolean): TextView {
  const all = text.split(/\r\n|\n|\r/);
  const folded = !expanded && all.length > PREVIEW_LINES;
  return { shown: folded ? all.slice(0, PREVIEW_LINES).join('\n') : all.join('\n'), lines: all.length, folded };
}
