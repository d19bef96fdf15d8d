// What the page keeps of an account in local storage, removed when the account is deleted.
export function forgetLocalAccountData(storage: Storage, userId: string): void {
  const prefixes = [`brelk.drafts.${userId}`, `brelk.pin.${userId}`];
  const doomed: string[] = [];
  for (let i = 0; i < storage.length; i++) {
    const key = storage.key(i);
    if (key && prefixes.some((p) => key.startsWith(p))) doomed.push(key);
  }
  for (const key of doomed) storage.removeItem(key);
}
