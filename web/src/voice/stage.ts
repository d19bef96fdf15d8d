// The call stage's rules: the tiles the snapshot's call gives, which screen share is large, and which
// streams the stage watches. Pure functions, so the view stays thin.
import type { Snapshot, VoiceView } from '../stores/snapshot';

export interface MemberTile {
  kind: 'member';
  key: string;
  userId: string;
  self: boolean;
  speaking: boolean;
  muted: boolean;
  deafened: boolean;
  /** The member's connection quality as the call rates it: "excellent", "good", "poor", "lost" or "unknown". */
  quality: string;
  /** The member's camera stream while it is on. */
  cameraSid: string | null;
}

export interface ShareTile {
  kind: 'share';
  key: string;
  sid: string;
  owner: string;
  title: string;
  mine: boolean;
}

export type StageTile = MemberTile | ShareTile;

/** How the stage lays its tiles out: all alike, or one screen share large with the rest in a strip. */
export type StageLayout = { kind: 'grid' } | { kind: 'focus'; sid: string };

/** One watched stream and the form its view asks for. */
export interface StageWatch {
  sid: string;
  form: 'mini' | 'large' | 'camera';
}

/** A tile per member (once per user, the self entry first as the call lists it), then a tile per
 * screen share in the call's order. */
export function stageTiles(call: VoiceView | null | undefined, me: string): StageTile[] {
  if (!call) return [];
  const streams = Array.isArray(call.streams) ? call.streams.filter((s) => typeof s?.id === 'string' && s.id !== '') : [];
  const seen = new Set<string>();
  const members: MemberTile[] = [];
  for (const m of Array.isArray(call.members) ? call.members : []) {
    if (typeof m?.userId !== 'string' || m.userId === '' || seen.has(m.userId)) continue;
    seen.add(m.userId);
    const camera = streams.find((s) => s.owner === m.userId && s.source === 'camera');
    members.push({
      kind: 'member',
      key: `member:${m.userId}`,
      userId: m.userId,
      self: m.userId === me,
      speaking: m.speaking === true,
      muted: m.muted === true,
      deafened: m.deafened === true,
      quality: typeof m.quality === 'string' ? m.quality : 'unknown',
      cameraSid: camera?.id ?? null,
    });
  }
  const shares: ShareTile[] = streams
    .filter((s) => s.source !== 'camera')
    .map((s) => ({
      kind: 'share',
      key: `share:${s.id}`,
      sid: s.id,
      owner: typeof s.owner === 'string' ? s.owner : '',
      title: typeof s.title === 'string' ? s.title : '',
      mine: s.mine === true || s.owner === me,
    }));
  return [...members, ...shares];
}

/** The scene's stage mode; the share picker keeps the mode of the stage it was opened from. */
export function stageMode(scene: string, before: 'voice' | 'screen'): 'voice' | 'screen' {
  if (scene === 'screen') return 'screen';
  if (scene === 'share') return before;
  return 'voice';
}

/** In stream mode the wanted share is large while it runs, else another's share before an own one;
 * without a share, or in voice mode, the grid. */
export function stageLayout(tiles: readonly StageTile[], mode: 'voice' | 'screen', wanted: string | null): StageLayout {
  if (mode !== 'screen') return { kind: 'grid' };
  const shares = tiles.filter((t): t is ShareTile => t.kind === 'share');
  const pick = shares.find((s) => s.sid === wanted) ?? shares.find((s) => !s.mine) ?? shares[0];
  return pick ? { kind: 'focus', sid: pick.sid } : { kind: 'grid' };
}

/** The tiles beside the large share (all others, in order), or none while the strip is hidden. */
export function stripTiles(tiles: readonly StageTile[], layout: StageLayout, stripHidden: boolean): StageTile[] {
  if (layout.kind !== 'focus' || stripHidden) return [];
  return tiles.filter((t) => !(t.kind === 'share' && t.sid === layout.sid));
}

/** The streams the stage watches: only those of tiles on the stage, the large share in full form. */
export function stageWatches(tiles: readonly StageTile[], layout: StageLayout, stripHidden: boolean): StageWatch[] {
  const shown = layout.kind === 'grid' ? [...tiles] : [...tiles.filter((t) => t.kind === 'share' && t.sid === layout.sid), ...stripTiles(tiles, layout, stripHidden)];
  const out: StageWatch[] = [];
  for (const t of shown) {
    if (t.kind === 'share') out.push({ sid: t.sid, form: layout.kind === 'focus' && layout.sid === t.sid ? 'large' : 'mini' });
    else if (t.cameraSid) out.push({ sid: t.cameraSid, form: 'camera' });
  }
  return out;
}

/** Whether the invite dialog can be opened from the call: a call in a channel of a real server. */
export function inviteTarget(snap: Snapshot | null, call: VoiceView | null | undefined): { serverId: string; channelId: string } | null {
  if (!call || !call.serverId || call.serverId === 'other') return null;
  if (!(snap?.servers ?? []).some((s) => s.id === call.serverId)) return null;
  return { serverId: call.serverId, channelId: call.channelId };
}
