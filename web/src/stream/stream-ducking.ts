// Lowering of other members' stream sound while somebody speaks: the stored choice goes to each call as
// it starts and again whenever it changes during one.
export interface DuckingChoice {
  on: boolean;
  strength: number;
}

export function createStreamDucking(send: (on: boolean, strength: number) => Promise<void>) {
  let sent: string | null = null;
  return {
    /** `callId` is the current call's channel (null outside a call). */
    follow(callId: string | null, choice: DuckingChoice) {
      if (callId === null) {
        sent = null;
        return;
      }
      const strength = Math.min(100, Math.max(0, Math.round(Number.isFinite(choice.strength) ? choice.strength : 50)));
      const key = `${callId}|${choice.on}|${strength}`;
      if (key === sent) return;
      sent = key;
      void send(choice.on, strength).catch(() => {
        if (sent === key) sent = null;
      });
    },
  };
}
