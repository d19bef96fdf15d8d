// Registration as a client of the library does it: the first request only asks which steps the server
// wants, and the dummy step is the one it offers. Resolves with the new account's user id, access token
// and device id.
import { sdk } from "./sdk.mjs";

export async function registerAccount(baseUrl, username, password) {
  const anonymous = sdk.createClient({ baseUrl });
  let steps;
  try {
    await anonymous.registerRequest({ username, password });
  } catch (error) {
    steps = error.data;
  }
  const auth = { type: "m.login.dummy", session: steps?.session };
  return anonymous.registerRequest({ username, password, auth });
}
