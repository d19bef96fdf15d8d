// What a save of the server's name and description sends: each field trimmed, and only when it changed.
export interface ServerProfile {
  name: string;
  topic: string;
}

export interface ProfileChanges {
  name: string | null;
  topic: string | null;
}

/** Null when nothing would change; a blank name is never sent, a blank description clears it. */
export function profileChanges(shown: ServerProfile, edited: ServerProfile): ProfileChanges | null {
  const name = edited.name.trim();
  const topic = edited.topic.trim();
  const changes: ProfileChanges = {
    name: name && name !== shown.name.trim() ? name : null,
    topic: topic !== shown.topic.trim() ? topic : null,
  };
  return changes.name === null && changes.topic === null ? null : changes;
}
