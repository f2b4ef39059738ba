(* Loaded into Frama-C by run-proof.sh.

   1. EDK II's own code raises two known alarms (explained.txt). On each,
      Eva stops the path, so nothing behind it would be analysed: the rest
      of the formatter and every caller's code after a %d or %X, the
      8-byte and 4-byte fills of SetMem for a pattern of 0x80 or more. At
      each, the analysis splits on mProofMachine (a volatile of the
      harness, any value): one state is the C abstract machine, where the
      alarm is raised as before; the other is what the processor does, and
      carries the analysis on. No module code is touched, and module code
      keeps every alarm.

   2. The build-time settings are inputs. EDK II's AutoGen.c defines each
      one a library reads through PcdGet as a const global holding the
      shipped block's value. Every such global whose address ProofBuildSettings
      (Settings.c) takes loses its const and its value before Eva starts,
      and the harness gives it any value the driver's build accepts.

   3. After Eva, into the folder that PROOF_OUTPUT names: coverage.tsv, each
      statement of every function with a body (function, file, line, its
      place among the function's statements on that line, whether Eva
      reached it), which proof-coverage.sh adds up over every run; and
      fixed-settings.txt, each setting that a reached statement reads and
      that is not an input, so that its value is the block's, not every
      accepted one: the runner takes each as a finding. *)

open Cil_types

let find_global file what test =
  match List.find_opt test file.globals with
  | Some g -> g
  | None -> Kernel.abort "arrangements: no %s in the analysed code" what

let find_function file name =
  match find_global file ("function " ^ name) (function
      | GFun (fd, _) -> fd.svar.vname = name
      | _ -> false) with
  | GFun (fd, _) -> fd
  | _ -> assert false

let find_varinfo file name =
  match find_global file name (function
      | GFun ({ svar = vi; _ }, _) | GFunDecl (_, vi, _)
      | GVar (vi, _, _) | GVarDecl (vi, _) -> vi.vname = name
      | _ -> false) with
  | GFun ({ svar = vi; _ }, _) | GFunDecl (_, vi, _)
  | GVar (vi, _, _) | GVarDecl (vi, _) -> vi
  | _ -> assert false

(* if (mProofMachine) { THEN } else { ELSE } at LOC. *)
let choice file loc then_stmts else_stmts =
  let machine = find_varinfo file "mProofMachine" in
  If (Cil.new_exp ~loc (Lval (Cil.var machine)),
      Cil.mkBlock then_stmts, Cil.mkBlock else_stmts, loc)

(* The formatter's digit buffer. A number's digits are written to
   ValueBuffer[1..Count] and copied from the top down; each copy also reads
   the byte above its digit and masks it away, and for the top digit that
   byte was never written. On the processor it holds whatever the stack
   held: the buffer enters with unknown content. This is the one place
   where the analysis does not split: two states from the formatter's
   entry on would double all of its work and outrun the states it keeps
   apart, and the state it drops raises nothing but this alarm. *)
let stack_bytes file function_name local_name =
  let fd = find_function file function_name in
  let local =
    match List.find_opt (fun v -> v.vname = local_name) fd.slocals with
    | Some v -> v
    | None -> Kernel.abort "arrangements: no local %s in %s" local_name function_name
  in
  let loc = local.vdecl in
  let make_unknown = find_varinfo file "Frama_C_make_unknown" in
  let args = [ Cil.mkCast ~newt:Cil.charPtrType (Cil.mkAddrOrStartOf ~loc (Cil.var local));
               Cil.new_exp ~loc (SizeOf local.vtype) ] in
  let fill = Cil.mkStmtOneInstr ~valid_sid:true (Call (None, Cil.evar ~loc make_unknown, args, loc)) in
  fd.sbody.bstmts <- fill :: fd.sbody.bstmts;
  File.must_recompute_cfg fd

(* An int shifted left past its sign bit, as the processor's shl does it:
   the shift done unsigned and the bits taken back as an int. *)
let rec unsigned_shift e =
  match e.enode with
  | BinOp (Shiftlt, a, b, t) when Cil.isSignedInteger t ->
    let unsigned = TInt (IUInt, []) in
    Cil.mkCast ~force:true ~newt:t
      (Cil.new_exp ~loc:e.eloc (BinOp (Shiftlt, Cil.mkCast ~force:true ~newt:unsigned a, b, unsigned)))
  | BinOp (op, a, b, t) -> Cil.new_exp ~loc:e.eloc (BinOp (op, unsigned_shift a, unsigned_shift b, t))
  | CastE (t, a) -> Cil.new_exp ~loc:e.eloc (CastE (t, unsigned_shift a))
  | _ -> e

let rec has_signed_shift e =
  match e.enode with
  | BinOp (Shiftlt, _, _, t) when Cil.isSignedInteger t -> true
  | BinOp (_, a, b, _) -> has_signed_shift a || has_signed_shift b
  | CastE (_, a) -> has_signed_shift a
  | _ -> false

(* SetMem's fill pattern: the byte, promoted to int, shifted left by 24. A
   pattern of 0x80 or more sets the sign bit. In one state each assignment
   that shifts so is made with the shift done unsigned. EXPECTED is how many
   such assignments the function has: a release that changes them stops
   the analysis here. *)
let twos_complement_shifts file function_name expected =
  let fd = find_function file function_name in
  let count = ref 0 in
  let visitor = object
    inherit Cil.nopCilVisitor
    method! vstmt s =
      match s.skind with
      | Instr (Set (lv, e, loc)) when has_signed_shift e ->
        incr count;
        let original = Cil.mkStmtOneInstr ~valid_sid:true (Set (lv, e, loc)) in
        let shifted = Cil.mkStmtOneInstr ~valid_sid:true (Set (lv, unsigned_shift e, loc)) in
        s.skind <- choice file loc [ original ] [ shifted ];
        Cil.SkipChildren
      | _ -> Cil.DoChildren
  end in
  ignore (Cil.visitCilFunction visitor fd);
  if !count <> expected then
    Kernel.abort "arrangements: %s has %d assignments with a signed left shift, not %d"
      function_name !count expected;
  File.must_recompute_cfg fd

(* The globals through which EDK II's libraries read a fixed-at-build
   setting. *)
let setting_prefix = "_gPcd_FixedAtBuild_"

let is_setting vi =
  vi.vglob && String.length vi.vname > String.length setting_prefix
  && String.sub vi.vname 0 (String.length setting_prefix) = setting_prefix

(* Each setting whose address ProofBuildSettings takes becomes writable and
   starts without a value: the harness gives it one. A setting that the
   function does not name keeps the block's value. *)
let settings_as_inputs file =
  let fd = find_function file "ProofBuildSettings" in
  let inputs = Hashtbl.create 17 in
  let visitor = object
    inherit Cil.nopCilVisitor
    method! vexpr e =
      (match e.enode with
       | AddrOf (Var vi, NoOffset) | StartOf (Var vi, NoOffset) when is_setting vi ->
         Hashtbl.replace inputs vi.vname vi
       | _ -> ());
      Cil.DoChildren
  end in
  ignore (Cil.visitCilFunction visitor fd);
  if Hashtbl.length inputs = 0 then
    Kernel.abort "arrangements: ProofBuildSettings sets no build-time setting";
  List.iter (function
      | GVar (vi, init, _) when Hashtbl.mem inputs vi.vname ->
        vi.vtype <- Cil.typeRemoveAttributes [ "const" ] vi.vtype;
        init.init <- None
      | GVarDecl (vi, _) when Hashtbl.mem inputs vi.vname ->
        vi.vtype <- Cil.typeRemoveAttributes [ "const" ] vi.vtype
      | _ -> ())
    file.globals

(* The serial port's write loop under a setting-sized FIFO. Each byte is
   read at the place in the buffer that the count of bytes written so far
   gives, and the analysis stays exact only while the states of different
   counts are kept apart. With the FIFO size an input, every chunk boundary
   forks the states again, and too many of them are merged. So the
   function gets a counter of its own, ProofWritten, that the analysis
   alone reads: set to 0 on entry and counted up just before NumberOfBytes
   goes down, and the loop splits on it there (split_on_bytes_written,
   once the AST is built). States of the same count merge, those of
   different counts never do. There the analysis also forgets Index, the
   place in the chunk, which only ends the chunk: every chunk length is
   then taken, more than the FIFO size allows, and each count's states
   settle at once instead of once per place a chunk could have started.
   No statement of the module changes, and every alarm of the function
   stays. *)
let written_counter = "ProofWritten"

let function_local fd name =
  match List.find_opt (fun v -> v.vname = name) (fd.sformals @ fd.slocals) with
  | Some v -> v
  | None -> Kernel.abort "arrangements: %s has no %s" fd.svar.vname name

let count_bytes_written file =
  let fd = find_function file "SerialPortWrite" in
  let count = function_local fd "NumberOfBytes" and place = function_local fd "Index" in
  let counter = Cil.makeLocalVar fd written_counter Cil.theMachine.Cil.upointType in
  (* The analysis's own statements stand at no place of the module's
     sources, so that the coverage counts the module's alone. *)
  let loc = Cil_datatype.Location.unknown in
  let set value = Cil.mkStmtOneInstr ~valid_sid:true (Set (Cil.var counter, value, loc)) in
  let make_unknown = find_varinfo file "Frama_C_make_unknown" in
  let forget_place = Cil.mkStmtOneInstr ~valid_sid:true
      (Call (None, Cil.evar ~loc make_unknown,
             [ Cil.mkCast ~newt:Cil.charPtrType (Cil.mkAddrOf ~loc (Cil.var place));
               Cil.new_exp ~loc (SizeOf place.vtype) ], loc)) in
  let decrements = ref 0 in
  let visitor = object
    inherit Cil.nopCilVisitor
    method! vblock b =
      let insert s =
        match s.skind with
        | Instr (Set ((Var v, NoOffset), _, _)) when v == count ->
          incr decrements;
          [ set (Cil.new_exp ~loc (BinOp (PlusA, Cil.evar counter, Cil.one ~loc, counter.vtype))); forget_place; s ]
        | _ -> [ s ]
      in
      Cil.ChangeDoChildrenPost (b, fun b -> b.bstmts <- List.concat_map insert b.bstmts; b)
  end in
  ignore (Cil.visitCilFunction visitor fd);
  if !decrements <> 1 then
    Kernel.abort "arrangements: SerialPortWrite sets NumberOfBytes %d times, not once" !decrements;
  fd.sbody.bstmts <- set (Cil.zero ~loc) :: fd.sbody.bstmts;
  File.must_recompute_cfg fd

let emitter = Emitter.create "proof-arrangements" [ Emitter.Code_annot ] ~correctness:[] ~tuning:[]

let split_on_bytes_written () =
  let kf = Globals.Functions.find_by_name "SerialPortWrite" in
  let fd = Kernel_function.get_definition kf in
  let count = function_local fd "NumberOfBytes" and counter = function_local fd written_counter in
  match List.filter (fun s ->
      match s.skind with Instr (Set ((Var v, NoOffset), _, _)) -> v == count | _ -> false) fd.sallstmts with
  | [ decrement ] ->
    let loc = Cil_datatype.Stmt.loc decrement in
    let split = Logic_const.new_acsl_extension "split" loc false
        (Ext_terms [ Logic_utils.expr_to_term ~coerce:false (Cil.evar ~loc counter) ]) in
    Annotations.add_code_annot emitter ~kf decrement
      (Logic_const.new_code_annotation (AExtended ([], false, split)))
  | _ -> Kernel.abort "arrangements: SerialPortWrite does not set NumberOfBytes once"

let category = File.register_code_transformation_category "proof-arrangements"

let () =
  File.add_code_transformation_after_cleanup category (fun file ->
      stack_bytes file "BasePrintLibSPrintMarker" "ValueBuffer";
      twos_complement_shifts file "InternalMemSetMem" 2;
      settings_as_inputs file;
      count_bytes_written file)

let () = Ast.apply_after_computed (fun _ -> split_on_bytes_written ())

let write_coverage path =
  let out = open_out path in
  Globals.Functions.iter (fun kf ->
      if Kernel_function.is_definition kf then begin
        let fd = Kernel_function.get_definition kf in
        let seen = Hashtbl.create 17 in
        List.iter (fun s ->
            let (position, _) as loc = Cil_datatype.Stmt.loc s in
            if not (Cil_datatype.Location.equal loc Cil_datatype.Location.unknown) then begin
            let file = Filepath.Normalized.to_pretty_string position.Filepath.pos_path in
            let line = position.Filepath.pos_lnum in
            let place = try Hashtbl.find seen line with Not_found -> 0 in
            Hashtbl.replace seen line (place + 1);
            Printf.fprintf out "%s\t%s\t%d\t%d\t%d\n" fd.svar.vname file line place
              (if Eva.Results.is_reachable s then 1 else 0)
            end)
          fd.sallstmts
      end);
  close_out out

(* The settings that a reached statement reads and that stayed const: not
   inputs of this run. Only a statement's own expressions count, not the
   blocks it holds. *)
let write_fixed_settings path =
  let names = Hashtbl.create 17 in
  let visitor = object
    inherit Cil.nopCilVisitor
    method! vvrbl vi =
      if is_setting vi && Cil.typeHasAttribute "const" vi.vtype then Hashtbl.replace names vi.vname ();
      Cil.SkipChildren
  end in
  Globals.Functions.iter (fun kf ->
      if Kernel_function.is_definition kf then
        List.iter (fun s ->
            if Eva.Results.is_reachable s then
              match s.skind with
              | Instr i -> ignore (Cil.visitCilInstr visitor i)
              | Return (Some e, _) | If (e, _, _, _) | Switch (e, _, _, _) ->
                ignore (Cil.visitCilExpr visitor e)
              | _ -> ())
          (Kernel_function.get_definition kf).sallstmts);
  let out = open_out path in
  List.iter (fun name -> output_string out (name ^ "\n"))
    (List.sort compare (Hashtbl.fold (fun name () all -> name :: all) names []));
  close_out out

let () =
  Db.Main.extend (fun () ->
      match Sys.getenv_opt "PROOF_OUTPUT" with
      | Some folder when Eva.Analysis.is_computed () ->
        write_coverage (Filename.concat folder "coverage.tsv");
        write_fixed_settings (Filename.concat folder "fixed-settings.txt")
      | _ -> ())
