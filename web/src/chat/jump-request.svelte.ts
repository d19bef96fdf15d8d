// A message another view asked the chat to show (a mentions entry, a search hit): the chat of its room
// scrolls to it once the message is there, and the request ends.
export interface JumpTarget {
  roomId: string;
  eventId: string;
}

export const jumpRequest = $state<{ target: JumpTarget | null }>({ target: null });

export function requestJump(roomId: string, eventId: string): void {
  jumpRequest.target = { roomId, eventId };
}
