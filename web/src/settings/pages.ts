// Pages of the settings view that the shell provides. The settings view lists them
// in its menu (icon, title, optional badge) and shows the one the query names.
import type { ViewEntry } from '../app/lazy';
import type { Text } from '../lib/lang.svelte';

export interface SettingsPageEntry {
  id: string;
  icon: string;
  title: Text;
  badge?: () => string | null;
  component: ViewEntry;
}

export const settingsPages: SettingsPageEntry[] = [];

export function registerSettingsPage(page: SettingsPageEntry): void {
  const at = settingsPages.findIndex((p) => p.id === page.id);
  if (at >= 0) settingsPages[at] = page;
  else settingsPages.push(page);
}

export const settingsPage = (id: string) => settingsPages.find((p) => p.id === id) ?? null;

/** "win", "mac" or "linux" from the browser's user agent. */
export function platformOf(ua: string): 'win' | 'mac' | 'linux' {
  if (ua.includes('Windows')) return 'win';
  if (ua.includes('Mac')) return 'mac';
  return 'linux';
}
