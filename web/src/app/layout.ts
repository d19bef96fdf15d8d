// Layout decisions of the root view by window width and state.
export interface LayoutInput {
  width: number;
  serverView: boolean;
  overview: boolean;
  chatOpen: boolean;
  textChannel: boolean;
  members: boolean;
  membersDrawer: boolean;
  profileWanted: boolean;
  threadOpen: boolean;
}

export interface Layout {
  narrow: boolean;
  chatBeside: boolean;
  membersShown: boolean;
  twoTabs: boolean;
  drawer: boolean;
  voiceChatWhole: boolean;
  liveNow: boolean;
  profilePanel: boolean;
}

export function decideLayout(i: LayoutInput): Layout {
  const W = i.width;
  const narrow = W < 720;
  const chatBeside = i.chatOpen && i.textChannel && W >= 1240;
  const membersShown =
    i.serverView && i.members && (i.overview ? !chatBeside || W >= 1440 : W >= 1180);
  const twoTabs = i.serverView && i.overview && i.members && chatBeside && W < 1440;
  const drawer = i.serverView && !i.overview && W < 1180 && i.membersDrawer;
  const voiceChatWhole = W - (narrow ? 0 : 314) - 440 < 560;
  return {
    narrow,
    chatBeside,
    membersShown,
    twoTabs,
    drawer,
    voiceChatWhole,
    liveNow: W >= 1240,
    profilePanel: W >= 1100 && i.profileWanted && !i.threadOpen,
  };
}
