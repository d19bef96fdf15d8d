// Accent colours, colour schemes and font choices offered by the appearance settings.
export interface AccentEntry {
  id: string;
  dark: string;
  light: string;
  label: readonly [string, string] | null;
}

export const accentPalette: readonly AccentEntry[] = [
  { id: 'blue', dark: '#7AA2F7', light: '#3558D0', label: null },
  { id: 'violet', dark: '#A78BFA', light: '#6D45D9', label: ['Фиолетовый', 'Violet'] },
  { id: 'teal', dark: '#6EC8BE', light: '#1F7A70', label: ['Бирюзовый', 'Teal'] },
  { id: 'pink', dark: '#F28B9B', light: '#B8324F', label: ['Розовый', 'Pink'] },
  { id: 'amber', dark: '#F2C879', light: '#8A5A00', label: ['Янтарный', 'Amber'] },
];

export interface ColourScheme {
  id: string;
  name: readonly [string, string];
  colours: readonly string[] | null;
  gradient?: string;
  accent?: string;
}

const g = (a: string, b: string, c: string) => `linear-gradient(160deg, ${a}, ${b}, ${c})`;

export const colourSchemes: readonly ColourScheme[] = [
  { id: '', name: ['Zorv', 'Zorv'], colours: null },
  { id: 'black', name: ['Чёрная', 'Black'], colours: ['#000000', '#000000', '#0a0a0b', '#121214', '#1b1b1f', '#101012', '#050506', '#000000'] },
  { id: 'sakura', name: ['Сакура', 'Sakura'], colours: ['#120a10', '#1c1018', '#241520', '#2e1a29', '#3c2236', '#26161f', '#150c13', '#0d070b'] },
  { id: 'forest', name: ['Лес', 'Forest'], colours: ['#070d0a', '#0d1712', '#122019', '#182a21', '#20382c', '#14231b', '#09110d', '#050a07'] },
  { id: 'ocean', name: ['Океан', 'Ocean'], colours: ['#050c12', '#0a1622', '#0f1e2d', '#142739', '#1b3550', '#102030', '#07111a', '#040a10'] },
  { id: 'sunset', name: ['Закат', 'Sunset'], colours: ['#110a0b', '#1b1013', '#24151a', '#2f1b22', '#3e232c', '#26161b', '#140c0e', '#0b0607'] },
  { id: 'graphite', name: ['Графит', 'Graphite'], colours: ['#0a0a0a', '#141414', '#1b1b1b', '#242424', '#2f2f2f', '#1d1d1d', '#0f0f0f', '#080808'] },
  { id: 'aurora', name: ['Сияние', 'Aurora'], colours: ['#071318', '#0c1c24', '#12242e', '#182e3a', '#203c4b', '#11222b', '#0a171d', '#050d11'], gradient: g('#0b2a33 0%', '#10202e 45%', '#22123a 100%'), accent: '#2dd4bf' },
  { id: 'nebula', name: ['Туманность', 'Nebula'], colours: ['#0f0a1c', '#17102a', '#1e1536', '#271b45', '#33235a', '#1b1330', '#120c20', '#0a0613'], gradient: g('#1b0f3a 0%', '#2a0f33 55%', '#3a1028 100%'), accent: '#c084fc' },
  { id: 'citrus', name: ['Цитрус', 'Citrus'], colours: ['#121007', '#1c190c', '#252110', '#2f2a15', '#3d361c', '#221e0f', '#151208', '#0c0a04'], gradient: g('#2a2508 0%', '#1c2410 50%', '#0e2418 100%'), accent: '#facc15' },
  { id: 'dusk', name: ['Сумерки', 'Dusk'], colours: ['#130a10', '#1e1019', '#281523', '#331b2d', '#43233b', '#241520', '#160c13', '#0d070b'], gradient: g('#2b1030 0%', '#331625 50%', '#3a2210 100%'), accent: '#fb7185' },
  { id: 'deepsea', name: ['Глубина', 'Deep sea'], colours: ['#050a14', '#0a1222', '#0f1a2f', '#14233d', '#1c3052', '#0f1b30', '#070e1a', '#03070e'], gradient: g('#061a3a 0%', '#0a1430 50%', '#0a2a3a 100%'), accent: '#60a5fa' },
];

export interface FontChoice {
  id: string;
  label: readonly [string, string];
  stack: string | null;
}

export const fontChoices: readonly FontChoice[] = [
  { id: '', label: ['Inter', 'Inter'], stack: null },
  { id: 'system', label: ['Системный', 'System'], stack: 'system-ui, "Segoe UI", sans-serif' },
  { id: 'rounded', label: ['Округлый', 'Rounded'], stack: 'ui-rounded, "Nunito", "Varela Round", "Segoe UI", system-ui, sans-serif' },
  { id: 'serif', label: ['С засечками', 'Serif'], stack: 'Georgia, "Times New Roman", serif' },
  { id: 'mono', label: ['Моно', 'Mono'], stack: 'var(--zorv-font-mono)' },
];

/** The two on-accent colours of the themes, as the kit's token data holds them. */
export const ON_ACCENT_DARK = '#07080D';
export const ON_ACCENT_LIGHT = '#FFFFFF';
