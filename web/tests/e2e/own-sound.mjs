// Alice and Bob at the same display, each in a program of their own with sound devices of their own on
// the test sound server, so that what each one's speaker plays can be told apart.

// The microphone's sound reaches the call as it was played: no suppression or gate to judge a tone by.
const plainVoice = (sound) => ({
  prejoin: false, input: sound.input, output: sound.output,
  noise: 'off', agc: false, vadEnabled: false, echo: false, echoAuto: false,
});

/** Signs Alice and Bob in, each in a lab person of their own, their voice on `aliceSound` and `bobSound`. */
export async function aliceAndBobWithOwnSound(lab, aliceSound, bobSound) {
  const aliceLab = await lab.person('alice');
  const alice = await aliceLab.openSignedIn('alice', 'demo');
  const bobLab = await lab.person('bob');
  const bob = await bobLab.openSignedIn('bob', 'demo');
  await aliceLab.setPreferences(alice, 'voice', plainVoice(aliceSound), '?lang=en');
  await bobLab.setPreferences(bob, 'voice', plainVoice(bobSound), '?lang=en');
  return { aliceLab, alice, bobLab, bob };
}
