// Making the crop editor's result in the page: a still PNG or JPEG, or an animated GIF from a GIF or
// a video; the page yields to the browser every eight frames.
import { animatedSize, renamed, sourceRect, STILL_JPEG_QUALITY, stillSize, stillType, videoFrameTimes, type CropRequest } from './crop';
import { decodeGif, encodeGif, type ComposedFrame } from './gif';

export interface Placement {
  frame: { width: number; height: number };
  zoom: number;
  offset: { x: number; y: number };
}

const yieldToBrowser = () => new Promise<void>((r) => setTimeout(r, 0));

function canvas(width: number, height: number) {
  const c = document.createElement('canvas');
  c.width = width;
  c.height = height;
  const ctx = c.getContext('2d', { willReadFrequently: true })!;
  ctx.imageSmoothingEnabled = true;
  ctx.imageSmoothingQuality = 'high';
  return { c, ctx };
}

function cut(source: CanvasImageSource, pic: { width: number; height: number }, place: Placement, out: { width: number; height: number }) {
  const r = sourceRect(pic, place.frame, place.zoom, place.offset);
  const { c, ctx } = canvas(out.width, out.height);
  ctx.drawImage(source, r.x, r.y, r.width, r.height, 0, 0, out.width, out.height);
  return { c, ctx };
}

export async function stillResult(req: CropRequest, source: CanvasImageSource, pic: { width: number; height: number }, place: Placement): Promise<File | null> {
  const type = stillType(req.type, null);
  const { c } = cut(source, pic, place, stillSize(req.size, req.aspect));
  const blob = await new Promise<Blob | null>((done) => c.toBlob(done, type, type === 'image/jpeg' ? STILL_JPEG_QUALITY : undefined));
  return blob ? new File([blob], renamed(req.name, type === 'image/png' ? '.png' : '.jpg'), { type }) : null;
}

export async function gifResult(req: CropRequest, bytes: ArrayBuffer, place: Placement, onProgress: (share: number) => void): Promise<File> {
  const gif = decodeGif(bytes);
  if (!gif.frames.length) throw new Error('пустая GIF');
  const out = animatedSize(req.aspect);
  const whole = canvas(gif.width, gif.height);
  const frames: ComposedFrame[] = [];
  for (let i = 0; i < gif.frames.length; i++) {
    whole.ctx.putImageData(new ImageData(new Uint8ClampedArray(gif.frames[i].rgba), gif.width, gif.height), 0, 0);
    const { ctx } = cut(whole.c, gif, place, out);
    frames.push({ rgba: ctx.getImageData(0, 0, out.width, out.height).data, delay: gif.frames[i].delay });
    onProgress((i + 1) / gif.frames.length);
    if (i % 8 === 7) await yieldToBrowser();
  }
  return new File([encodeGif(frames, out.width, out.height) as BlobPart], renamed(req.name, '.gif'), { type: 'image/gif' });
}

export async function videoResult(req: CropRequest, video: HTMLVideoElement, start: number, length: number, place: Placement, onProgress: (share: number) => void): Promise<File> {
  const out = animatedSize(req.aspect);
  const pic = { width: video.videoWidth, height: video.videoHeight };
  const times = videoFrameTimes(start, length, video.duration);
  const frames: ComposedFrame[] = [];
  for (let i = 0; i < times.length; i++) {
    await new Promise<void>((done) => {
      const timer = setTimeout(done, 1500);
      video.onseeked = () => {
        clearTimeout(timer);
        done();
      };
      video.currentTime = times[i];
    });
    const { ctx } = cut(video, pic, place, out);
    frames.push({ rgba: ctx.getImageData(0, 0, out.width, out.height).data, delay: 83 });
    onProgress((i + 1) / times.length);
    if (i % 8 === 7) await yieldToBrowser();
  }
  return new File([encodeGif(frames, out.width, out.height) as BlobPart], 'avatar.gif', { type: 'image/gif' });
}
