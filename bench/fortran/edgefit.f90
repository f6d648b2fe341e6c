! Edge-model interpretation of a magnetic profile: a plain port of the same method.
! MAXPTS, the capacity of the profile and of the solution list, is set when compiling.
program edgefit
  use lu
  use report
  implicit none
  integer, parameter :: npw = 6, maxpts = MAXPTS
  double precision, parameter :: rad = 0.01745329231621442d0
  double precision :: totf, inc, str, tol, incr, strr, ince
  double precision :: x0, depth, dip, susc
  double precision :: px(maxpts), pt(maxpts), sol(4, maxpts)
  double precision :: wx(25), wt(25)
  integer :: spans(10), nspan, npts, nsol, i, j, k, l, s, last, m, ios
  character(len=256) :: deckname, repname

  call get_command_argument(1, deckname)
  call get_command_argument(2, repname)
  open (1, file=deckname, status='old', action='read')
  read (1, *) totf, inc, str
  read (1, *) nspan, tol
  read (1, *) (spans(j), j = 1, nspan)
  open (2, file=repname, status='replace', action='write')
  call heading(totf, inc, str, tol)

  incr = rad * inc
  strr = rad * str
  if (inc > 89.5d0) then
    ince = incr
  else
    ince = atan(tan(incr) / cos(strr))
  end if

  npts = 0
  do
    read (1, *, iostat=ios) px(npts + 1), pt(npts + 1)
    if (ios /= 0) exit
    npts = npts + 1
  end do
  close (1)

  do j = 1, nspan
    s = spans(j)
    nsol = 0
    last = npts - (npw - 1) * s
    do k = 1, last
      do l = 1, npw
        wx(l) = px(k + (l - 1) * s)
        wt(l) = pt(k + (l - 1) * s)
      end do
      call window(wx, wt)
      if (depth > 0.0d0) then
        sol(1, nsol) = x0
        sol(2, nsol) = depth
        sol(3, nsol) = dip
        sol(4, nsol) = susc
      end if
    end do
    call screen(m)
    call countline(m, s)
    if (m == 0) then
      call putline(2, '')
    else
      do i = 1, m
        call solutionline(sol(:, i), 4)
      end do
    end if
  end do
  close (2)
  write (*, '(a,a)') 'Stop - Program terminated.', char(13)

contains

  subroutine window(x, t)
    double precision, intent(inout) :: x(npw)
    double precision, intent(in) :: t(npw)
    double precision :: a(6, 6), b(6), parity, xref, u, pos, z2, z, q, p1, p0, w, theta, delta, amp, rho, mm
    integer :: piv(6), ii

    xref = x(3)
    do ii = 1, npw
      x(ii) = x(ii) - xref
    end do
    do ii = 1, npw
      u = x(ii)
      a(ii, 1) = -t(ii)
      a(ii, 2) = t(ii) * u
      a(ii, 3) = -(u * u * u)
      a(ii, 4) = u * u
      a(ii, 5) = u
      a(ii, 6) = 1.0d0
      b(ii) = u * u * t(ii)
    end do
    call lufact(a, npw, 6, piv, parity)
    call lusolve(a, npw, 6, piv, b)
    pos = b(2) / 2.0d0
    x0 = pos
    z2 = b(1) - pos * pos
    depth = z2
    if (z2 < 0.0d0 .or. z2 /= z2) return
    z = sqrt(z2)
    depth = z
    q = 3.0d0 * pos * b(3) - b(4)
    p1 = (z2 - 3.0d0 * (pos * pos)) * b(3) - 2.0d0 * pos * q + b(5)
    p0 = pos * p1 - pos * b(3) * z2 + pos * pos * pos * b(3) + q * z2 + q * (pos * pos) + b(6)
    w = (p0 / z) / p1
    theta = abs(atan(1.0d0 / w))
    delta = 2.0d0 * ince - theta
    dip = delta / rad
    amp = (p1 / 2.0d0) / sin(theta)
    rho = sin(incr) / sin(ince)
    mm = (amp / sin(delta)) / (rho * rho)
    susc = mm / totf
    x0 = xref + pos
    ! A zero divisor or an invalid operation above leaves the window without an estimate.
    if (.not. (finite(x0) .and. finite(depth) .and. finite(dip) .and. finite(susc))) then
      depth = -1.0d0
      return
    end if
    nsol = nsol + 1
  end subroutine window

  logical function finite(v)
    double precision, intent(in) :: v
    finite = abs(v) <= huge(v)
  end function finite

  subroutine screen(m)
    integer, intent(out) :: m
    double precision :: px0, pdepth
    logical :: pending
    integer :: ii
    m = 0
    pending = .true.
    px0 = sol(1, 1)
    pdepth = sol(2, 1)
    do ii = 2, nsol
      if (abs(sol(1, ii) - px0) < tol .and. abs(sol(2, ii) - pdepth) < tol) then
        if (pending) then
          m = m + 1
          sol(:, m) = sol(:, ii - 1)
          pending = .false.
        end if
        px0 = sol(1, ii)
        pdepth = sol(2, ii)
        m = m + 1
        sol(:, m) = sol(:, ii)
      else
        pending = .true.
        px0 = sol(1, ii)
        pdepth = sol(2, ii)
      end if
    end do
  end subroutine screen

end program edgefit
