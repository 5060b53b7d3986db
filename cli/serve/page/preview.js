// The preview page. Everything about the controls comes from the server,
// which reads it from the effect: this file knows control types, never a
// particular control.
'use strict';

(() => {
  const $ = (id) => document.getElementById(id);

  // At most this many changes go in one request (the server takes 64).
  const kMaxBatch = 32;
  // How often an idle page asks whether the server is still there, and how
  // long it waits for the answer before saying it is lost.
  const kAliveEveryMs = 1000;
  const kAliveTimeoutMs = 2500;
  // What a draft's whole round trip (change, render, transfer, drawing) may
  // take so that the picture keeps up with a drag.
  const kDraftBudgetMs = 45;
  // Drafts are drawn at 1/2, 1/3 or 1/4 of the layer's size, never larger.
  const kDraftDownsamples = [2, 3, 4];
  // Full-size round trips the draft size is judged from.
  const kTripsKept = 5;

  class ApiError extends Error {
    constructor(status, body) {
      super(body.error || `the server answered ${status}`);
      this.status = status;
      this.control = body.control || '';
      this.revision = body.revision;
    }
  }

  async function api(path, { method = 'GET', body, signal } = {}) {
    // Losing the server cancels every request still waiting for it.
    const lost = preview.connection.signal;
    const options = { method, signal: signal ? AbortSignal.any([signal, lost]) : lost, headers: {} };
    if (body !== undefined) {
      options.headers['Content-Type'] = 'application/json';
      options.body = JSON.stringify(body);
    }
    const response = await fetch(path, options);
    noteSession(response);
    if (!response.ok) {
      let info = {};
      try {
        info = await response.json();
      } catch (_) {
        // Not JSON: the status alone explains it.
      }
      throw new ApiError(response.status, info);
    }
    return response;
  }

  function element(tag, properties = {}, ...children) {
    const node = document.createElement(tag);
    Object.assign(node, properties);
    node.append(...children);
    return node;
  }

  // ---------------------------------------------------------------------------
  // Controls: one widget per control the effect registered.

  // Each widget: { control, row, show(control), setError(text) }. show()
  // takes the server's state into every field the user is not in the
  // middle of changing, where the server's echo must not move it.

  // Whether the user has typed into `field` since its last change event:
  // text being written stays, a value sent shows as the server took it.
  function typingIn(field) {
    let typing = false;
    field.addEventListener('input', () => { typing = true; });
    field.addEventListener('change', () => { typing = false; });
    field.addEventListener('blur', () => { typing = false; });
    return () => typing && document.activeElement === field;
  }

  function numberWidget(control, onChange) {
    const isFloat = control.type === 'float slider';
    const isAngle = control.type === 'angle';
    const step = isFloat ? Math.pow(10, -(control.precision || 0)) : isAngle ? 1 : 1;
    const range = element('input', {
      type: 'range',
      min: isAngle ? -360 : control.slider_min,
      max: isAngle ? 360 : control.slider_max,
      step: String(step),
    });
    const text = element('input', { type: 'text', className: 'number', inputMode: 'decimal', spellcheck: false });
    range.setAttribute('aria-label', `${control.name} slider`);
    text.setAttribute('aria-label', control.name);
    let dragging = false;
    const typing = typingIn(text);
    range.addEventListener('pointerdown', () => {
      dragging = true;
      // A drag that ends where it began fires no change event; the release
      // still brings the full-size picture.
      window.addEventListener('pointerup', () => {
        if (!dragging) return;
        dragging = false;
        onChange(range.value, { draft: false });
      }, { once: true });
    });
    range.addEventListener('input', () => {
      text.value = range.value;
      onChange(range.value, { draft: true });
    });
    range.addEventListener('change', () => {
      dragging = false;
      text.value = range.value;
      onChange(range.value, { draft: false });
    });
    text.addEventListener('change', () => onChange(text.value, { draft: false }));
    const parts = [range, text];
    if (control.percent) parts.push(element('span', { className: 'unit', textContent: '%' }));
    if (isAngle) parts.push(element('span', { className: 'unit', textContent: '°' }));
    return {
      inputs: parts,
      fields: [range, text],
      typed: text,
      // The slider follows a typed value too; a value beyond its ends puts
      // it at the nearer end.
      show(c) {
        if (dragging) return;
        range.value = String(c.number);
        if (!typing()) text.value = c.value;
      },
    };
  }

  function popupWidget(control, onChange) {
    const select = element('select');
    select.setAttribute('aria-label', control.name);
    control.choices.forEach((choice, index) => {
      const option = element('option', { value: String(index + 1) });
      if (control.separators.includes(index + 1)) {
        option.disabled = true;
        option.textContent = '──────────';
      } else {
        option.textContent = choice;
      }
      select.append(option);
    });
    select.addEventListener('change', () => onChange(select.value, { draft: false }));
    return {
      inputs: [select],
      fields: [select],
      typed: select,
      show(c) { select.value = String(c.choice); },
    };
  }

  function pointWidget(control, onChange) {
    const x = element('input', { type: 'text', className: 'coordinate', inputMode: 'decimal', spellcheck: false });
    const y = element('input', { type: 'text', className: 'coordinate', inputMode: 'decimal', spellcheck: false });
    x.setAttribute('aria-label', `${control.name} X`);
    y.setAttribute('aria-label', `${control.name} Y`);
    const typingX = typingIn(x);
    const typingY = typingIn(y);
    const send = () => onChange(`${x.value},${y.value}`, { draft: false });
    x.addEventListener('change', send);
    y.addEventListener('change', send);
    return {
      inputs: [x, y, element('span', { className: 'hint', textContent: 'px' })],
      fields: [x, y],
      typed: x,
      show(c) {
        if (!typingX()) x.value = String(c.x);
        if (!typingY()) y.value = String(c.y);
      },
      // Called while the picture is dragged.
      place(px, py, draft) {
        x.value = String(px);
        y.value = String(py);
        onChange(`${px},${py}`, { draft });
      },
    };
  }

  function colorWidget(control, onChange) {
    const picker = element('input', { type: 'color' });
    const text = element('input', { type: 'text', className: 'color-text', spellcheck: false });
    picker.setAttribute('aria-label', `${control.name} picker`);
    text.setAttribute('aria-label', control.name);
    let picking = false;
    const typing = typingIn(text);
    picker.addEventListener('input', () => {
      picking = true;
      text.value = picker.value;
      onChange(picker.value, { draft: true });
    });
    picker.addEventListener('change', () => {
      picking = false;
      text.value = picker.value;
      onChange(picker.value, { draft: false });
    });
    text.addEventListener('change', () => onChange(text.value, { draft: false }));
    return {
      inputs: [picker, text],
      fields: [picker, text],
      typed: text,
      // The swatch follows a typed colour too.
      show(c) {
        if (picking) return;
        picker.value = c.hex;
        if (!typing()) text.value = c.value;
      },
    };
  }

  function checkboxWidget(control, onChange) {
    const box = element('input', { type: 'checkbox' });
    box.setAttribute('aria-label', control.name);
    box.addEventListener('change', () => onChange(box.checked ? 'on' : 'off', { draft: false }));
    const label = element('label', {}, box, control.label ? ` ${control.label}` : '');
    return {
      inputs: [label],
      fields: [box],
      typed: box,
      show(c) { box.checked = c.checked; },
    };
  }

  function buttonWidget(control, onPress) {
    const button = element('button', { type: 'button', textContent: control.label || control.name });
    button.setAttribute('aria-label', control.name);
    button.addEventListener('click', onPress);
    return {
      inputs: [button],
      fields: [button],
      typed: button,
      show() {},
    };
  }

  const kWidgets = {
    'float slider': numberWidget,
    slider: numberWidget,
    angle: numberWidget,
    popup: popupWidget,
    point: pointWidget,
    color: colorWidget,
    checkbox: checkboxWidget,
  };

  // ---------------------------------------------------------------------------
  // State

  const preview = {
    revision: -1,        // the state the page shows
    layer: null,
    widgets: new Map(),  // control name -> widget
    signature: '',       // names and types of the controls the form was built for
    queue: [],           // actions waiting to be sent, in order
    frameWanted: null,   // { draft } when the picture should be brought up to date
    busy: false,         // an action or a frame is being fetched
    frame: null,         // the frame fetch in flight: { controller, revision, draft }
    lastSet: null,       // the value sent last, when the last change sent was a value
    shown: { revision: -1, draft: true },
    frames: [],          // every picture shown, for the tests and the benchmark
    session: null,       // the server's session id, from every answer
    lost: false,         // the server does not answer
    connection: new AbortController(),  // aborted when the server is lost
    trip: null,          // { revision, at, answeredAt } for the last batch of changes sent
    ahead: null,         // { revision, changeAnswered, frame } for a picture asked for with its change
    fullTrips: [],       // the last full-size round trips, in ms
    // How pictures travel: raw "rgba", or "png" (for the benchmark's
    // comparison).
    format: 'rgba',
  };
  window.tesselPreview = preview;

  function rowFor(control, widget) {
    const row = element('div', { className: 'control' });
    row.dataset.name = control.name;
    row.dataset.type = control.type;
    row.dataset.position = String(control.position);
    const error = element('span', { className: 'error', role: 'alert' });
    error.id = `error-${control.position}`;
    // Default and range, read out with each field and shown while the row
    // has the focus.
    const facts = [];
    if (control.default !== undefined) facts.push(`Default ${control.default}`);
    if (control.valid_min !== undefined && control.type !== 'popup' && control.type !== 'checkbox') {
      facts.push(`valid ${control.valid_min} to ${control.valid_max}`);
    }
    const about = element('span', { className: 'about', id: `about-${control.position}`, textContent: facts.join(', ') });
    for (const field of widget.fields) {
      field.setAttribute('aria-describedby', `${about.id} ${error.id}`);
    }
    const label = element('span', { className: 'name', textContent: control.name,
      title: [control.name, ...facts].join('\n') });
    const parts = [label, element('span', { className: 'inputs' }, ...widget.inputs)];
    if (control.default !== undefined) {
      const reset = () => enqueue({ kind: 'set', name: control.name, value: control.default, draft: false });
      label.addEventListener('dblclick', reset);
      const button = element('button', { type: 'button', className: 'reset', textContent: '↺',
        title: `Reset to ${control.default}` });
      button.setAttribute('aria-label', `Reset ${control.name} to ${control.default}`);
      button.addEventListener('click', reset);
      widget.fields.push(button);
      parts.push(button);
    }
    row.append(...parts, about, error);
    widget.row = row;
    widget.error = error;
    widget.setError = (text) => {
      error.textContent = text;
      widget.typed.setAttribute('aria-invalid', text ? 'true' : 'false');
    };
    return row;
  }

  function buildControls(controls) {
    const form = $('controls');
    form.replaceChildren();
    preview.widgets.clear();
    let parent = form;
    const stack = [];
    for (const control of controls) {
      if (control.type === 'group start') {
        const body = element('div', { className: 'group-body' });
        const summary = element('summary', { textContent: control.name, id: `group-${control.position}` });
        const group = element('details', { open: !control.collapsed }, summary, body);
        group.setAttribute('role', 'group');
        group.setAttribute('aria-labelledby', summary.id);
        group.dataset.name = control.name;
        group.dataset.position = String(control.position);
        group.dataset.type = control.type;
        parent.append(group);
        stack.push(parent);
        parent = body;
        continue;
      }
      if (control.type === 'group end') {
        parent = stack.pop() || form;
        continue;
      }
      const name = control.name;
      let widget;
      if (control.type === 'button') {
        widget = buttonWidget(control, () => enqueue({ kind: 'press', name }));
      } else if (kWidgets[control.type]) {
        widget = kWidgets[control.type](control, (value, how) => enqueue({ kind: 'set', name, value, draft: how.draft }));
      } else {
        // A type the page has no widget for still shows, with its value.
        widget = {
          inputs: [element('span', { className: 'hint', textContent: control.value || control.type })],
          fields: [],
          typed: element('span'),
          show() {},
        };
      }
      parent.append(rowFor(control, widget));
      widget.control = control;
      preview.widgets.set(name, widget);
    }
  }

  function queuedNames() {
    return new Set(preview.queue.filter((a) => a.kind === 'set').map((a) => a.name));
  }

  function showState(state) {
    const signature = state.controls.map((c) => `${c.name}:${c.type}`).join('|');
    if (signature !== preview.signature) {
      buildControls(state.controls);
      preview.signature = signature;
    }
    const waiting = queuedNames();
    for (const control of state.controls) {
      const widget = preview.widgets.get(control.name);
      if (!widget) continue;
      widget.control = control;
      widget.row.hidden = control.hidden;
      widget.row.classList.toggle('disabled', !control.enabled);
      for (const field of widget.fields) field.disabled = !control.enabled;
      if (!waiting.has(control.name)) widget.show(control);
    }
    $('effect-name').textContent = state.effect ? `${state.effect} preview` : 'Tessel preview';
    document.title = $('effect-name').textContent;
    const canvas = $('picture');
    if (canvas.width !== state.layer.width || canvas.height !== state.layer.height) {
      canvas.width = state.layer.width;
      canvas.height = state.layer.height;
      preview.shown = { revision: -1, draft: true };
    }
    canvas.classList.toggle('draggable', Boolean(dragPoint()));
    const layerName = state.layer.input || $('layer-choice').selectedOptions[0]?.textContent || 'the starting layer';
    canvas.setAttribute('aria-label', `Picture: ${document.title.replace(/ preview$/, '')} on ${layerName}, ` +
      `${state.layer.width}×${state.layer.height}`);
    preview.layer = state.layer;
    $('layer-choice').value = state.layer.input;
    preview.revision = state.revision;
    document.body.dataset.revision = String(state.revision);
    if (!$('command-panel').hidden) refreshCommand();
  }

  // ---------------------------------------------------------------------------
  // Sending changes and fetching pictures, one request at a time, so that the
  // page never floods the server and always ends on the newest state.

  function enqueue(action) {
    const sent = preview.lastSet;
    if (action.kind === 'set' && !action.draft && preview.queue.length === 0 && sent &&
        sent.name === action.name && sent.value === action.value) {
      // Letting go of a drag: the value went with its last step, and only
      // the full-size picture is still wanted. A draft of that value still
      // on its way is dropped (the server stops rendering it); if it went
      // with the change, the full size goes in its place at once.
      const ahead = preview.ahead;
      if (preview.frame?.draft && preview.frame.revision === (ahead ? ahead.revision : preview.revision)) {
        preview.frame.controller.abort();
        if (ahead) {
          ahead.frame = fetchFrame(false, ahead.revision, ahead.changeAnswered);
          return;
        }
      }
      wantFrame(false);
      pump();
      return;
    }
    const last = preview.queue[preview.queue.length - 1];
    if (action.kind === 'set' && last && last.kind === 'set' && last.name === action.name) {
      // A newer value of the control changed last replaces the one waiting.
      preview.queue[preview.queue.length - 1] = action;
    } else {
      preview.queue.push(action);
    }
    // A full-size picture still rendering is stale now: drop it and let the
    // server cancel it. A draft is short and shows the drag's progress.
    if (action.kind !== 'sync' && preview.frame && !preview.frame.draft) {
      preview.frame.controller.abort();
    }
    pump();
  }

  function wantFrame(draft) {
    const wanted = preview.frameWanted;
    preview.frameWanted = { draft: wanted ? wanted.draft && draft : draft };
  }

  async function pump() {
    if (preview.busy) return;
    preview.busy = true;
    try {
      for (;;) {
        if (preview.queue.length > 0) {
          await sendNext();
        } else if (preview.frameWanted) {
          const { draft } = preview.frameWanted;
          preview.frameWanted = null;
          await fetchFrame(draft);
        } else {
          break;
        }
      }
    } catch (error) {
      // The server is gone or answered nonsense: what was waiting is dropped,
      // and the next change starts afresh.
      dropQueue('Not saved: cannot reach tessel serve.');
      preview.frameWanted = null;
      connectionLost(error);
    } finally {
      preview.busy = false;
    }
  }

  // Empties the queue; a Save in it fails with `message`.
  function dropQueue(message) {
    if (preview.queue.some((a) => a.kind === 'save')) setSaveStatus(message, true);
    preview.queue = [];
  }

  async function sendNext() {
    const first = preview.queue[0];
    if (first.kind === 'layer') {
      preview.queue.shift();
      await chooseLayer(first.file);
      return;
    }
    if (first.kind === 'save') {
      preview.queue.shift();
      await save(first);
      return;
    }
    if (first.kind === 'sync') {
      preview.queue.shift();
      await refreshState('');
      return;
    }
    // Settings and presses that follow each other go in one request.
    let count = 0;
    while (count < preview.queue.length && count < kMaxBatch &&
           (preview.queue[count].kind === 'set' || preview.queue[count].kind === 'press')) {
      ++count;
    }
    const batch = preview.queue.splice(0, count);
    const final = batch[batch.length - 1];
    preview.lastSet = final.kind === 'set' ? { name: final.name, value: final.value } : null;
    const changes = batch.map((a) => (a.kind === 'press' ? { press: a.name } : { set: a.name, value: a.value }));
    const draft = batch.every((a) => a.kind === 'set' && a.draft);
    const sentAt = performance.now();
    // The picture is asked for at once, naming the revision the change will
    // make: the server holds it until the change is in, which saves a
    // round trip per step. It is drawn only once the change is answered.
    const expected = preview.revision + 1;
    let answered;
    const changeAnswered = new Promise((resolve) => { answered = resolve; });
    if (preview.revision >= 0) {
      preview.ahead = { revision: expected, changeAnswered, frame: fetchFrame(draft, expected, changeAnswered) };
    }
    let changeFailed = false;
    const dropFrame = () => {
      if (preview.frame?.revision === expected) preview.frame.controller.abort();
    };
    try {
      const response = await api('/api/changes', { method: 'POST', body: { changes } });
      for (const action of batch) preview.widgets.get(action.name)?.setError('');
      const state = await response.json();
      preview.trip = { revision: state.revision, at: sentAt, answeredAt: performance.now() };
      showState(state);
      if (!preview.ahead || state.revision !== expected) {
        // Another tab's change came between: the picture asked for is not this one's.
        dropFrame();
        wantFrame(draft);
      }
    } catch (error) {
      preview.lastSet = null;
      changeFailed = true;
      dropFrame();
      if (!(error instanceof ApiError)) throw error;
      // Nothing of the batch was applied. The message goes beside the control
      // it is about; the other controls show the server's values again.
      const widget = preview.widgets.get(error.control) || preview.widgets.get(batch[0].name);
      if (widget) widget.setError(error.message);
      await refreshState(error.control);
    } finally {
      answered();
      // When the change failed, that is what is reported, not its picture.
      // A release may have swapped the picture for the full size meanwhile.
      try {
        while (preview.ahead) {
          const { frame } = preview.ahead;
          await (changeFailed ? frame.catch(() => {}) : frame);
          if (preview.ahead?.frame === frame) preview.ahead = null;
        }
      } finally {
        preview.ahead = null;
      }
    }
  }

  async function refreshState(keepTyped) {
    preview.lastSet = null;
    const response = await api('/api/session');
    const state = await response.json();
    const widget = preview.widgets.get(keepTyped);
    const typed = widget && widget.typed.value;
    showState(state);
    // The refused text stays where it was typed, to be corrected.
    if (widget && typed !== undefined && widget.typed.type === 'text') widget.typed.value = typed;
    if (state.revision !== preview.shown.revision || preview.shown.draft) wantFrame(false);
  }

  // The draft size for the next drag step: the largest whose round trip,
  // judged from the last full-size ones, fits kDraftBudgetMs.
  function draftDownsample() {
    const trips = [...preview.fullTrips].sort((a, b) => a - b);
    if (trips.length === 0) return kDraftDownsamples.at(-1);
    const typical = trips[Math.floor(trips.length / 2)];
    return kDraftDownsamples.find((f) => typical / (f * f) <= kDraftBudgetMs) ?? kDraftDownsamples.at(-1);
  }

  function noteTrip(ms) {
    preview.fullTrips.push(ms);
    if (preview.fullTrips.length > kTripsKept) preview.fullTrips.shift();
  }

  async function rawPicture(response) {
    const width = Number(response.headers.get('X-Tessel-Width'));
    const height = Number(response.headers.get('X-Tessel-Height'));
    // Through a Blob: Chromium gathers the body outside the page and hands
    // it over in one piece, in half the time response.arrayBuffer() takes
    // to collect 8 MB in the page itself.
    const bytes = await (await response.blob()).arrayBuffer();
    if (!(width > 0 && height > 0) || bytes.byteLength !== width * height * 4) {
      throw new Error(`the picture arrived incomplete (${bytes.byteLength} bytes for ${width}×${height})`);
    }
    return new ImageData(new Uint8ClampedArray(bytes), width, height);
  }

  // Fetches and draws the picture of `revision` (the current one if not
  // given); one asked for ahead of its change is drawn after
  // `changeAnswered`, once the page holds that revision.
  async function fetchFrame(draft, revision = preview.revision, changeAnswered = null) {
    if (revision < 0) return;
    if (revision === preview.shown.revision && (draft || !preview.shown.draft)) return;
    const controller = new AbortController();
    preview.frame = { controller, revision, draft };
    const started = performance.now();
    try {
      // Raw pixels: nothing to compress on the server or decompress here.
      const query = `revision=${revision}&format=${preview.format}` +
        (draft ? `&draft=1&downsample=${draftDownsample()}` : '');
      const response = await api(`/api/frame?${query}`, { signal: controller.signal });
      const headersAt = performance.now();
      const canvas = $('picture');
      let image = null;
      let bitmap = null;
      let bodyAt;
      if (preview.format === 'png') {
        const blob = await response.blob();
        bodyAt = performance.now();
        bitmap = await createImageBitmap(blob);
      } else {
        image = await rawPicture(response);
        bodyAt = performance.now();
        // A draft is scaled up to the canvas; the full size is put as it is.
        if (image.width !== canvas.width || image.height !== canvas.height) bitmap = await createImageBitmap(image);
      }
      const decodedAt = performance.now();
      await changeAnswered;
      // Drawn only if nothing newer was shown or asked for meanwhile.
      const newer = preview.shown.revision > revision ||
        (preview.shown.revision === revision && !preview.shown.draft);
      if (controller.signal.aborted || newer || revision !== preview.revision) {
        bitmap?.close();
        return;
      }
      const context = canvas.getContext('2d');
      if (!bitmap) {
        context.putImageData(image, 0, 0);
      } else {
        context.clearRect(0, 0, canvas.width, canvas.height);
        context.drawImage(bitmap, 0, 0, canvas.width, canvas.height);
        bitmap.close();
      }
      preview.shown = { revision, draft };
      const downsample = response.headers.get('X-Tessel-Downsample') || '1/1';
      const renderMs = Number(response.headers.get('X-Tessel-Render-Ms'));
      const shownAt = performance.now();
      // The whole round trip: from the change being sent when this picture
      // is its answer, else from asking for the picture.
      const trip = preview.trip?.revision === revision ? preview.trip : null;
      const since = trip ? trip.at : started;
      if (!draft) noteTrip(shownAt - since);
      // Where the time went, for the benchmark's breakdown: change sent and
      // answered, picture asked for, its headers and body in, decoded, drawn,
      // and the next animation frame (the picture on screen).
      const marks = {
        changeSent: trip?.at, changeAnswered: trip?.answeredAt, frameSent: started, headersAt, bodyAt,
        decodedAt, drawnAt: shownAt,
      };
      requestAnimationFrame(() => { marks.paintedAt = performance.now(); });
      preview.frames.push({ revision, draft, downsample, renderMs, shownAt, marks });
      canvas.dataset.revision = String(revision);
      canvas.dataset.draft = String(draft);
      const status = $('frame-status');
      status.classList.remove('bad');
      status.textContent = `${canvas.width}×${canvas.height} ${preview.layer.depth}-bit` +
        `${downsample !== '1/1' ? `, drawn at ${downsample}` : ''}` +
        ` · render ${renderMs.toFixed(0)} ms, shown after ${(shownAt - since).toFixed(0)} ms`;
      document.dispatchEvent(new CustomEvent('tessel-frame', {
        detail: { revision, draft, downsample, renderMs, shownAt, marks },
      }));
    } catch (error) {
      // Whatever went wrong is judged once the change it came with is answered.
      await changeAnswered;
      if (controller.signal.aborted) return;
      if (error instanceof ApiError && error.status === 409) {
        // Another tab changed the controls: catch up with them.
        await refreshState('');
        return;
      }
      // The network failing (TypeError) or the connection lost (an abort
      // not of this fetch's own) is the pump's to report.
      if (error instanceof TypeError || error.name === 'AbortError') throw error;
      const status = $('frame-status');
      status.classList.add('bad');
      status.textContent = error.message;
    } finally {
      if (preview.frame?.controller === controller) preview.frame = null;
    }
  }

  // ---------------------------------------------------------------------------
  // The server's session. Every answer carries its id: another id means the
  // server was restarted (or is another one on the same address), and what
  // this page knows of revisions and pictures belongs to the old one.

  function noteSession(response) {
    const id = response.headers.get('X-Tessel-Session');
    if (!id || id === preview.session) return;
    const first = preview.session === null;
    preview.session = id;
    if (first) return;
    preview.revision = -1;
    preview.shown = { revision: -1, draft: true };
    preview.lastSet = null;
    preview.trip = null;
    dropQueue('Not saved: tessel serve was restarted; check the controls and save again.');
    preview.queue.push({ kind: 'sync' });
    setConnection('tessel serve was restarted: the page shows its controls and picture now.', false);
    loadLayers();
    // Noticed between requests (by the heartbeat), nothing else would run it.
    pump();
  }

  function setConnection(text, bad) {
    const banner = $('connection');
    banner.textContent = text;
    banner.classList.toggle('bad', bad);
    banner.hidden = !text;
  }

  // The server did not answer: say so at once, cancel what waits for it (a
  // Save among them fails with a message) and keep asking until it is back.
  function connectionLost(error) {
    const reason = error && error.name !== 'AbortError' && error.name !== 'TimeoutError' ? ` (${error.message})` : '';
    preview.lost = true;
    setConnection(`Lost tessel serve${reason}: trying again every second. Changes made now are not applied.`, true);
    const status = $('frame-status');
    status.classList.add('bad');
    status.textContent = 'cannot reach tessel serve';
    preview.connection.abort();
    preview.connection = new AbortController();
  }

  async function heartbeat() {
    try {
      const response = await fetch('/api/alive', { signal: AbortSignal.timeout(kAliveTimeoutMs) });
      noteSession(response);
      if (preview.lost) {
        preview.lost = false;
        if ($('connection').classList.contains('bad')) setConnection('', false);
        enqueue({ kind: 'sync' });
        loadLayers();
      }
    } catch (error) {
      // Again while lost: a request made meanwhile to a server that hangs
      // is cancelled too.
      connectionLost(error);
    }
    setTimeout(heartbeat, kAliveEveryMs);
  }

  // ---------------------------------------------------------------------------
  // Dragging on the picture moves the first point control that is shown and
  // enabled, in layer pixels.

  function dragPoint() {
    for (const widget of preview.widgets.values()) {
      const c = widget.control;
      if (c.type === 'point' && c.enabled && !c.hidden) return widget;
    }
    return null;
  }

  function layerPoint(event) {
    const canvas = $('picture');
    const box = canvas.getBoundingClientRect();
    const x = Math.round((event.clientX - box.left) * canvas.width / box.width);
    const y = Math.round((event.clientY - box.top) * canvas.height / box.height);
    return [x, y];
  }

  function setUpPictureDrag() {
    const canvas = $('picture');
    let dragging = null;
    canvas.addEventListener('pointerdown', (event) => {
      dragging = dragPoint();
      if (!dragging) return;
      canvas.setPointerCapture(event.pointerId);
      dragging.place(...layerPoint(event), true);
    });
    canvas.addEventListener('pointermove', (event) => {
      if (dragging) dragging.place(...layerPoint(event), true);
    });
    const end = (event) => {
      if (!dragging) return;
      dragging.place(...layerPoint(event), false);
      dragging = null;
    };
    canvas.addEventListener('pointerup', end);
    canvas.addEventListener('pointercancel', end);
  }

  // ---------------------------------------------------------------------------
  // Layer, Save and Command

  async function loadLayers() {
    try {
      const response = await api('/api/layers');
      const { choices } = await response.json();
      const select = $('layer-choice');
      select.replaceChildren(...choices.map((c) => element('option', { value: c.file, textContent: c.label })));
      if (preview.layer) select.value = preview.layer.input;
    } catch (error) {
      $('layer-error').textContent = error.message;
    }
  }

  async function chooseLayer(file) {
    try {
      const response = await api('/api/layer', { method: 'POST', body: { file } });
      $('layer-error').textContent = '';
      showState(await response.json());
      wantFrame(false);
    } catch (error) {
      if (!(error instanceof ApiError)) throw error;
      $('layer-error').textContent = error.message;
      if (preview.layer) $('layer-choice').value = preview.layer.input;
    }
  }

  function setSaveStatus(text, bad) {
    const status = $('save-status');
    status.textContent = text;
    status.classList.toggle('bad', bad);
  }

  async function save(action) {
    const file = action.file;
    try {
      const response = await api('/api/save', {
        method: 'POST',
        body: { file, revision: preview.revision, overwrite: action.overwrite },
      });
      const saved = await response.json();
      setSaveStatus(`Saved ${saved.saved} (${saved.width}×${saved.height}, ${saved.depth}-bit)`, false);
    } catch (error) {
      if (!(error instanceof ApiError)) {
        setSaveStatus(`Not saved: lost tessel serve while saving ${file}; it may or may not have been written.`, true);
        throw error;
      }
      if (error.status === 409 && !action.overwrite && error.revision === undefined &&
          window.confirm(`${error.message}. Replace it?`)) {
        preview.queue.unshift({ kind: 'save', file, overwrite: true });
        return;
      }
      setSaveStatus(error.message, true);
      // Another tab changed the controls: show what would be saved now.
      if (error.revision !== undefined) await refreshState('');
    }
  }

  async function refreshCommand() {
    try {
      const output = encodeURIComponent($('save-name').value);
      const response = await api(`/api/command?output=${output}`);
      $('command-text').value = (await response.json()).command;
      $('command-text').removeAttribute('aria-invalid');
    } catch (error) {
      $('command-text').value = error.message;
      $('command-text').setAttribute('aria-invalid', 'true');
    }
  }

  function setUpBar() {
    $('layer-choice').addEventListener('change', () => enqueue({ kind: 'layer', file: $('layer-choice').value }));
    $('layer-choice').addEventListener('focus', loadLayers);
    $('save').addEventListener('click', () => {
      if (preview.lost) {
        setSaveStatus('Not saved: cannot reach tessel serve; save again once it is back.', true);
        return;
      }
      setSaveStatus('Saving…', false);
      enqueue({ kind: 'save', file: $('save-name').value, overwrite: false });
    });
    $('show-command').addEventListener('click', () => {
      const panel = $('command-panel');
      panel.hidden = !panel.hidden;
      $('show-command').setAttribute('aria-expanded', String(!panel.hidden));
      if (!panel.hidden) refreshCommand();
    });
    $('save-name').addEventListener('input', () => {
      if (!$('command-panel').hidden) refreshCommand();
    });
    $('copy-command').addEventListener('click', async () => {
      const text = $('command-text');
      try {
        await navigator.clipboard.writeText(text.value);
      } catch (_) {
        // The clipboard API needs a secure page; selecting works everywhere.
        text.select();
        document.execCommand('copy');
      }
    });
  }

  async function start() {
    setTimeout(heartbeat, kAliveEveryMs);
    setUpBar();
    setUpPictureDrag();
    // Every change is sent as it happens; there is nothing to submit.
    $('controls').addEventListener('submit', (event) => event.preventDefault());
    // Other tabs share the effect: coming back to this one shows what they did.
    window.addEventListener('focus', () => enqueue({ kind: 'sync' }));
    try {
      const response = await api('/api/session');
      showState(await response.json());
      await loadLayers();
      wantFrame(false);
      pump();
    } catch (error) {
      connectionLost(error);
    }
  }

  start();
})();
