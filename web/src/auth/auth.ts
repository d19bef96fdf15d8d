// What the sign-in view does between its form and the back end: sign-in, sign-up, password reset and
// the recovery key. The view itself only binds fields to these steps.
import { backend } from '../bridge/backend';
import type { EmailSession, RegistrationInfo, SessionStart } from '../bridge/records';
import { classifyError, parseCommandError } from '../lib/errors';
import { tr } from '../lib/lang.svelte';
import { appState } from '../stores/state.svelte';
import { writeLocal } from '../stores/storage';

export type AuthMode = 'login' | 'register' | 'recover' | 'forgot';
export type RegisterStep = 'invite' | 'email' | 'code' | 'account' | 'key';
export type ForgotStep = 'email' | 'check' | 'password' | 'done';

export type { EmailSession, RegistrationInfo, SessionStart };

export const USER_NAME = /^[a-z0-9._=\-/]{3,32}$/;

/** The sign-up name as the server wants it: lower case, no white space. */
export function normalizeUserName(typed: string): string {
  return typed.toLowerCase().replace(/\s+/g, '');
}

/** Whether the server wants a confirmed e-mail: needs_email, else email, else yes. */
export function needsEmail(info: Partial<RegistrationInfo> | null): boolean {
  return info?.needs_email ?? info?.email ?? true;
}

export function firstRegisterStep(info: Partial<RegistrationInfo> | null): RegisterStep {
  if (info?.needs_invite ?? true) return 'invite';
  return needsEmail(info) ? 'email' : 'account';
}

export function isUnconfirmedEmail(failure: unknown): boolean {
  const { code, raw } = parseCommandError(failure);
  return code === 'email_not_confirmed' || raw.includes('почта ещё не подтверждена');
}

export function isInviteProblem(failure: unknown): boolean {
  const { code, raw } = parseCommandError(failure);
  return code === 'invite_required' || code === 'invite_invalid' || raw.includes('приглашени');
}

/** One line for the form: the title and, when there is one, the advice. */
export function errorLine(failure: unknown): string {
  const c = classifyError(failure, 'login');
  return c.text ? `${c.title}. ${c.text}` : c.title;
}

/** After any successful sign-in: remember since when this device is in, then show the right scene. */
export async function enterSession(start: SessionStart | null): Promise<void> {
  writeLocal('brelk.deviceSince', String(Date.now()));
  if (start?.recovery === 'incomplete') {
    appState.scene = 'recover';
    return;
  }
  await appState.reload();
  appState.scene = 'channels';
}

/**
 * What the recovery screen does after a verification event while it waits for another device:
 * a flow done since the screens opened lets it go on, a cancelled one ends the waiting.
 */
export function recoverWaitStep(w: { doneCount: number; doneAtOpen: number; flowState: string | null; waiting: boolean }): 'continue' | 'stop' | 'keep' {
  if (w.doneCount > w.doneAtOpen) return 'continue';
  if (w.waiting && w.flowState === 'cancelled') return 'stop';
  return 'keep';
}

export interface LoginForm {
  homeserver: string;
  user: string;
  password: string;
  remember: boolean;
  joinLink: string;
}

export async function signIn(form: LoginForm): Promise<void> {
  // A join link typed before sign-in waits for the first snapshot.
  if (form.joinLink.trim()) writeLocal('brelk.pendingJoin', form.joinLink.trim());
  await enterSession(await backend.login(form.homeserver, form.user, form.password, form.remember));
}

/** The availability of a sign-up name: null while unknown (a failed check blocks nothing). */
export async function nameAvailable(homeserver: string, name: string): Promise<boolean | null> {
  if (!USER_NAME.test(name)) return null;
  try {
    return await backend.usernameAvailable(homeserver, name);
  } catch {
    return null;
  }
}

/** Only a definite "no" stops the invite step. */
export async function inviteAccepted(homeserver: string, invite: string): Promise<boolean> {
  return (await backend.inviteValid(homeserver, invite)) !== false;
}

export async function requestEmail(
  homeserver: string,
  purpose: EmailSession['purpose'],
  email: string,
  previous: EmailSession | null,
): Promise<EmailSession> {
  return backend.emailRequest(homeserver, purpose, email, previous);
}

export interface RegisterForm {
  homeserver: string;
  user: string;
  password: string;
  invite: string;
  email: EmailSession | null;
}

export async function register(form: RegisterForm): Promise<SessionStart> {
  return backend.register(form.homeserver, form.user, form.password, form.invite || null, form.email);
}

/** The recovery key right after sign-up; null when recovery cannot be turned on now (the banner offers it later). */
export async function setUpRecovery(password: string): Promise<string | null> {
  try {
    return await backend.setupRecovery(password);
  } catch {
    return null;
  }
}

export const texts = {
  title: {
    login: ['Вход', 'Sign in'],
    register: ['Регистрация', 'Sign up'],
    recover: ['Ключ восстановления', 'Recovery key'],
    forgot: ['Сброс пароля', 'Password reset'],
  },
} as const;

export function modeTitle(mode: AuthMode): string {
  const [ru, en] = texts.title[mode];
  return tr(ru, en);
}
