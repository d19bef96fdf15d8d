// A view whose code the page fetches when it is first shown, so the start parses and keeps only the
// views it shows. Once fetched, it renders at once like any other view.
import type { Component } from 'svelte';

// Views of any props: each view reads the stores it needs.
// eslint-disable-next-line @typescript-eslint/no-explicit-any
type AnyComponent = Component<any>;

export interface LazyView {
  readonly load: () => Promise<{ default: AnyComponent }>;
}

export type ViewEntry = AnyComponent | LazyView;

export const lazyView = (load: LazyView['load']): LazyView => ({ load });

export const isLazyView = (entry: ViewEntry): entry is LazyView => typeof entry === 'object' && 'load' in entry;

const fetched = new WeakMap<LazyView, AnyComponent | Promise<AnyComponent>>();
const fetching = new Set<Promise<unknown>>();

/** Settles once every view being fetched has arrived or failed. */
export async function viewsFetched(): Promise<void> {
  while (fetching.size > 0) await Promise.allSettled([...fetching]);
}

/** The entry's component, or the promise of it while its code is still being fetched. */
export function viewComponent(entry: ViewEntry): AnyComponent | Promise<AnyComponent> {
  if (!isLazyView(entry)) return entry;
  const known = fetched.get(entry);
  if (known) return known;
  const loading = entry.load().then(
    (module) => {
      fetched.set(entry, module.default);
      return module.default;
    },
    (error: unknown) => {
      // A failed fetch is tried again the next time the view is shown.
      fetched.delete(entry);
      throw error;
    },
  );
  fetched.set(entry, loading);
  fetching.add(loading);
  void loading.finally(() => fetching.delete(loading)).catch(() => {});
  return loading;
}
