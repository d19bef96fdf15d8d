/** A Storage double; `broken` makes every call throw, like disabled storage. */
export class MemoryStorage implements Storage {
  map = new Map<string, string>();
  broken = false;
  writes = 0;
  constructor(init: Record<string, string> = {}) {
    for (const [k, v] of Object.entries(init)) this.map.set(k, v);
  }
  private check() {
    if (this.broken) throw new Error('storage disabled');
  }
  get length() {
    return this.map.size;
  }
  clear() {
    this.check();
    this.map.clear();
  }
  getItem(key: string) {
    this.check();
    return this.map.get(key) ?? null;
  }
  key(i: number) {
    return [...this.map.keys()][i] ?? null;
  }
  removeItem(key: string) {
    this.check();
    this.map.delete(key);
  }
  setItem(key: string, value: string) {
    this.check();
    this.writes++;
    this.map.set(key, String(value));
  }
}
