// A command invoked through the shell, its answer typed as the back end declares it (./records.ts).
import { invoke } from '../shell';
import type { Answers, CommandName } from './records';

export const invokeCommand = <C extends CommandName>(cmd: C, args?: Record<string, unknown>) =>
  invoke(cmd, args) as Promise<Answers[C]>;
