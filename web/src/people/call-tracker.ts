// The caller's record of an outgoing call, which ends in one summary message posted into its room:
// "missed", "declined" or how long the call lasted once the other side came in.
import type { Notice } from '../bridge/records';
import type { VoiceView } from '../stores/snapshot';
import { summaryMessage, type Summary } from './calls';

export interface TrackedCall {
  room: string;
  peer: string;
  startedAt: number;
  inRoom: boolean;
}

export interface OutgoingCallView {
  roomId: string;
  peer: string;
  incoming: boolean;
}

export class CallSummaryTracker {
  private tracked: TrackedCall | null = null;

  constructor(
    private readonly send: (roomId: string, text: string) => void,
    private readonly now: () => number,
  ) {}

  get current(): TrackedCall | null {
    return this.tracked;
  }

  /** The snapshot's `call`: an outgoing call for another room starts a new track. */
  onCall(call: OutgoingCallView | null | undefined): void {
    if (!call || call.incoming || !call.roomId || call.roomId === this.tracked?.room) return;
    this.tracked = { room: call.roomId, peer: call.peer ?? '', startedAt: 0, inRoom: false };
  }

  /** Every change of the voice session while tracking. */
  onVoice(voice: VoiceView | null | undefined, me: string): void {
    const t = this.tracked;
    if (!t) return;
    if (voice?.channelId === 'voice:' + t.room) {
      t.inRoom = true;
      const members = (voice.members ?? []).map((m) => m.userId);
      const came = t.peer ? members.includes(t.peer) : members.some((m) => m !== me);
      if (t.startedAt === 0 && came) t.startedAt = this.now();
      return;
    }
    if (!t.inRoom) return;
    if (t.startedAt) this.finish({ kind: 'done', seconds: Math.round((this.now() - t.startedAt) / 1000) });
    else this.finish({ kind: 'missed' });
  }

  /** "call_declined" and "call_no_answer" before anyone came in. */
  onNotice(notice: Notice): void {
    if (notice.code !== 'call_declined' && notice.code !== 'call_no_answer') return;
    const t = this.tracked;
    if (!t || t.room !== notice.args.room || t.startedAt !== 0) return;
    this.finish({ kind: notice.code === 'call_declined' ? 'declined' : 'missed' });
  }

  private finish(summary: Summary): void {
    const room = this.tracked!.room;
    this.tracked = null;
    this.send(room, summaryMessage(summary));
  }
}
