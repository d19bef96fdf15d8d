// Another user of the homeserver double, speaking the Matrix client-server API directly.
export class Matrix {
  static async signIn(homeserver, user, password) {
    const matrix = new Matrix(homeserver, '');
    const answer = await matrix.call('POST', '/login', {
      type: 'm.login.password',
      identifier: { type: 'm.id.user', user },
      password,
    });
    return new Matrix(homeserver, answer.access_token);
  }

  constructor(homeserver, token) {
    this.homeserver = homeserver;
    this.token = token;
    this.sent = 0;
  }

  async call(method, path, body) {
    const response = await fetch(`${this.homeserver}/_matrix/client/v3${path}`, {
      method,
      headers: { 'content-type': 'application/json', ...(this.token ? { authorization: `Bearer ${this.token}` } : {}) },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const answer = await response.json();
    if (!response.ok) throw new Error(`${method} ${path}: ${response.status} ${JSON.stringify(answer)}`);
    return answer;
  }

  /** The id of the joined room whose name is `name`, from an initial sync. */
  async roomNamed(name) {
    const rooms = (await this.call('GET', '/sync?timeout=0')).rooms?.join ?? {};
    for (const [room, joined] of Object.entries(rooms)) {
      const events = [...(joined.state?.events ?? []), ...(joined.timeline?.events ?? [])];
      if (events.some((e) => e.type === 'm.room.name' && e.content?.name === name)) return room;
    }
    throw new Error(`no joined room named ${name}`);
  }

  send(room, content) {
    const txn = `e2e${Date.now()}-${++this.sent}`;
    return this.call('PUT', `/rooms/${encodeURIComponent(room)}/send/m.room.message/${txn}`, content);
  }
}
