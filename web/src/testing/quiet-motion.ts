// Imported by tests that open and close dialogs: motion is reduced, and the finish promise of a cancelled
// animation, which the test DOM rejects when a closing dialog cancels its own, is left unobserved.
document.documentElement.dataset.motion = 'reduce';
const realAnimate = Element.prototype.animate;
Element.prototype.animate = function (...args: Parameters<typeof realAnimate>) {
  const animation = realAnimate.apply(this, args);
  animation.finished?.catch(() => {});
  return animation;
};
